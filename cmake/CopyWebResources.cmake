# Script mode (cmake -P): copies the page's web resources into QF_DEST_DIR. Runs on every build;
# unchanged files are left alone, so it costs little.
cmake_minimum_required(VERSION 3.20)

set(modules ${QF_SOURCE_DIR}/node_modules)
set(required
  ${modules}/katex/dist/katex.min.css
  ${modules}/katex/dist/katex.min.js
  ${modules}/katex/dist/fonts
  ${modules}/mermaid/dist/mermaid.min.js
  ${modules}/prismjs/components/prism-core.min.js
  ${modules}/prismjs/plugins/autoloader/prism-autoloader.min.js)
foreach(path ${required})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR
      "Web resources: ${path} is missing.\n"
      "KaTeX, Mermaid and Prism come from npm: run scripts/setup, or `npm ci` in ${QF_SOURCE_DIR}.")
  endif()
endforeach()

file(MAKE_DIRECTORY ${QF_DEST_DIR}/css/fonts ${QF_DEST_DIR}/js/mermaid)

file(COPY ${QF_SOURCE_DIR}/resources/css/markdown.css ${QF_SOURCE_DIR}/resources/css/scroll.css
          ${modules}/katex/dist/katex.min.css
     DESTINATION ${QF_DEST_DIR}/css)
# katex.min.css addresses its fonts as url(fonts/KaTeX_*).
file(COPY ${modules}/katex/dist/fonts/ DESTINATION ${QF_DEST_DIR}/css/fonts
     FILES_MATCHING PATTERN "KaTeX_*")
file(COPY ${QF_SOURCE_DIR}/resources/js/quenfold.js
          ${modules}/katex/dist/katex.min.js
          ${modules}/prismjs/plugins/autoloader/prism-autoloader.min.js
     DESTINATION ${QF_DEST_DIR}/js)
# The page's js/mermaid.min.js is our stand-in, which loads the library from js/mermaid/ when the
# first diagram is drawn.
configure_file(${QF_SOURCE_DIR}/resources/js/mermaid-on-demand.js ${QF_DEST_DIR}/js/mermaid.min.js COPYONLY)
file(COPY ${modules}/mermaid/dist/mermaid.min.js DESTINATION ${QF_DEST_DIR}/js/mermaid)
# The core and every language component; the autoloader asks for js/prism-<language>.min.js.
file(COPY ${modules}/prismjs/components/ DESTINATION ${QF_DEST_DIR}/js
     FILES_MATCHING PATTERN "prism-*.min.js")
