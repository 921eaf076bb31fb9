# The web resources that the "qf" handlers serve: our own style sheets and page script from
# resources/, and KaTeX, Mermaid and Prism from node_modules/ (installed by `npm ci` from the
# pinned package-lock.json; scripts/setup runs it). The target qf_web_resources fills
# ${QF_WEB_RESOURCES_DIR} with css/ and js/ in the layout the page addresses:
#   css/markdown.css css/scroll.css css/katex.min.css css/fonts/KaTeX_*
#   js/quenfold.js js/katex.min.js js/mermaid.min.js js/prism-core.min.js
#   js/prism-autoloader.min.js js/prism-<language>.min.js
# where js/mermaid.min.js is resources/js/mermaid-on-demand.js, which loads Mermaid itself from
# js/mermaid/mermaid.min.js when the first diagram is drawn.
set(QF_WEB_RESOURCES_DIR ${PROJECT_BINARY_DIR}/web-resources CACHE INTERNAL
    "Folder holding the assembled css/ and js/ web resources")

add_custom_target(qf_web_resources ALL
  COMMAND ${CMAKE_COMMAND}
          -DQF_SOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DQF_DEST_DIR=${QF_WEB_RESOURCES_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/CopyWebResources.cmake
  COMMENT "Assembling web resources in ${QF_WEB_RESOURCES_DIR}"
  VERBATIM)
