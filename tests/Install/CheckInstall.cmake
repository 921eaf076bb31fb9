# Installs the build into a scratch prefix and checks what a host application and a user get from
# it: the layout, the public headers, a consumer built through find_package and one built through
# pkg-config, and the preview program run through its link; the last three after the tree moved.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

# ---------------------------------------------------------------------------------------------
# Layout: the usual folders and nothing else at the top; the bundle keeps its inner layout in the
# library folder, and the program folder holds a relative link to the program.
set(bundle ${LIBDIR}/quenfold/Ovelline.app/Contents/PlugIns/QuenfoldQL.appex)
set(expected_files
  ${LIBDIR}/libQuenfoldKit.a ${LIBDIR}/libPlatform.a ${LIBDIR}/pkgconfig/quenfoldkit.pc
  ${LIBDIR}/cmake/QuenfoldKit/QuenfoldKitConfig.cmake ${INCLUDEDIR}/QuenfoldKit/QuenfoldKit.hpp)
set(top_expected)
foreach(dir ${BINDIR} ${LIBDIR} ${INCLUDEDIR})
  string(REGEX REPLACE "/.*" "" top ${dir})
  list(APPEND top_expected ${top})
endforeach()
if(PROGRAM)
  list(APPEND expected_files ${bundle}/Contents/MacOS/quenfold-preview
       ${bundle}/Contents/Frameworks/QuenfoldWebProcess/quenfold-web-process.so
       ${bundle}/Contents/Resources/Ovelline_Ovelline.bundle/Resources/css/markdown.css
       ${bundle}/Contents/Resources/Ovelline_Ovelline.bundle/Resources/js/quenfold.js)
else()
  list(REMOVE_ITEM top_expected ${BINDIR})
endif()
foreach(file ${expected_files})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB top RELATIVE ${prefix} ${prefix}/*)
list(REMOVE_DUPLICATES top_expected)
list(SORT top)
list(SORT top_expected)
if(NOT top STREQUAL top_expected)
  message(FATAL_ERROR "the top of the prefix holds ${top}, not ${top_expected}")
endif()
if(PROGRAM)
  set(link ${prefix}/${BINDIR}/quenfold-preview)
  if(NOT IS_SYMLINK ${link})
    message(FATAL_ERROR "${BINDIR}/quenfold-preview is not a link")
  endif()
  file(READ_SYMLINK ${link} target)
  if(IS_ABSOLUTE "${target}")
    message(FATAL_ERROR "${BINDIR}/quenfold-preview points to an absolute path: ${target}")
  endif()
  file(REAL_PATH ${link} resolved)
  file(REAL_PATH ${prefix}/${bundle}/Contents/MacOS/quenfold-preview program)
  if(NOT resolved STREQUAL program)
    message(FATAL_ERROR "${BINDIR}/quenfold-preview points to ${target}, not to the program in the bundle")
  endif()
endif()

# ---------------------------------------------------------------------------------------------
# The installed headers are exactly the public ones of the installed libraries, and none of them
# includes a header of ours that is not installed (the backend, the test doubles, the extension).
set(include_dir ${prefix}/${INCLUDEDIR})
file(GLOB_RECURSE installed RELATIVE ${include_dir} ${include_dir}/*)
file(GLOB_RECURSE expected RELATIVE ${SOURCE_DIR}/include
     ${SOURCE_DIR}/include/Platform/* ${SOURCE_DIR}/include/QuenfoldKit/*)
list(FILTER expected EXCLUDE REGEX "^Platform/(Web|Testing)/")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed headers differ from the public ones:\n${installed}\nexpected:\n${expected}")
endif()
foreach(header ${installed})
  file(STRINGS ${include_dir}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Platform|QuenfoldKit|QuenfoldQL)/")
  foreach(line ${includes})
    string(REGEX REPLACE ".*[<\"]([^>\"]+)[>\"].*" "\\1" included "${line}")
    if(NOT EXISTS ${include_dir}/${included})
      message(FATAL_ERROR "${header} includes ${included}, which is not installed")
    endif()
  endforeach()
endforeach()

function(compile name includes code expect)
  set(file ${WORK_DIR}/${name}.cpp)
  file(WRITE ${file} "${code}\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${includes} ${file}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "compiles" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name} does not compile:\n${out}")
  elseif(expect STREQUAL "fails" AND rc EQUAL 0)
    message(FATAL_ERROR "${name} compiles, but it uses what the public headers must not offer:\n${code}")
  endif()
endfunction()

set(kit "#include <QuenfoldKit/QuenfoldKit.hpp>\nnamespace MD = QuenfoldKit::MarkdownHTMLService;")
compile(kit_umbrella ${include_dir} "${kit}\nint main() { return MD::render(\"# a\").html.empty(); }" compiles)
compile(kit_renderMarkdown ${include_dir} "${kit}\nauto r = MD::renderMarkdown(\"\", std::nullopt, false);" fails)
compile(kit_escapeHTML ${include_dir} "${kit}\nauto s = MD::escapeHTML(\"<\");" fails)

# The extension is not installed; its umbrella header is checked against the source tree's.
set(ql "#include <QuenfoldQL/QuenfoldQL.hpp>\n#include <memory>\nusing P = QuenfoldQL::MarkdownQLPreviewProvider;")
compile(ql_umbrella ${SOURCE_DIR}/include
        "${ql}\nvoid f(P& p) { p.viewDidLoad(); (void)p.webView(); (void)QuenfoldQL::makeError(QuenfoldQL::ErrorCode::invalidScheme); }" compiles)
compile(ql_schemeHandler ${SOURCE_DIR}/include "${ql}\nQuenfoldQL::QLSchemeHandler* h = nullptr;" fails)
compile(ql_finishOnce ${SOURCE_DIR}/include
        "${ql}\nvoid f(std::shared_ptr<QuenfoldQL::QLNavigationDelegate> d) { d->finishOnce(\"done\"); }" fails)
compile(ql_loadPreviewHTML ${SOURCE_DIR}/include
        "${ql}\nvoid f(P& p) { p.loadPreviewHTML(\"\", Platform::URL::fileURL(\"/\"), false, false, nullptr); }" fails)
compile(ql_navigationDelegate ${SOURCE_DIR}/include "${ql}\nvoid f(P& p) { (void)p.navigationDelegate(); }" fails)

# ---------------------------------------------------------------------------------------------
# Everything below uses the tree after it has been moved: nothing may remember where it was.
set(moved ${WORK_DIR}/moved)
file(RENAME ${prefix} ${moved})

# A sanitized build's static libraries need the sanitizers' runtime in whatever links them.
set(sanitize_flags)
if(SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined)
endif()

# A host application's program, built twice and run: it must print the rendered heading.
set(consumer ${WORK_DIR}/consumer)
file(WRITE ${consumer}/main.cpp [=[
#include <QuenfoldKit/QuenfoldKit.hpp>
#include <iostream>
int main() { std::cout << QuenfoldKit::MarkdownHTMLService::render("# Moved *tree*").html; }
]=])
function(run_consumer how program)
  execute_process(COMMAND ${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "<h1[^>]*>Moved <em>tree</em></h1>")
    message(FATAL_ERROR "the consumer built through ${how} did not render (exit ${rc}):\n${out}\n${err}")
  endif()
endfunction()

# Through find_package.
string(JOIN " " cmake_flags ${sanitize_flags})
file(WRITE ${consumer}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.20)
project(Consumer CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(QuenfoldKit CONFIG REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE QuenfoldKit::QuenfoldKit)
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${consumer}/build -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${moved} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${cmake_flags}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${consumer}/build
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer through find_package(QuenfoldKit) failed:\n${out}")
endif()
run_consumer("find_package" ${consumer}/build/consumer)

# Through pkg-config, with the moved tree's folder of .pc files on the search path.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${moved}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs --static quenfoldkit
                RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs --static quenfoldkit failed:\n${err}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CXX} -std=c++20 ${sanitize_flags} ${consumer}/main.cpp -o ${consumer}/consumer-pc ${flags}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer through pkg-config (${flags}) failed:\n${out}")
endif()
run_consumer("pkg-config" ${consumer}/consumer-pc)

# ---------------------------------------------------------------------------------------------
# The preview program, started through its link in the moved tree, away from the source and build
# trees, finds the moved bundle's resources and previews a small file.
if(PROGRAM)
  file(WRITE ${WORK_DIR}/small.md "# Installed\n\nA small file with $x^2$ and `code`.\n")
  set(ENV{QF_LOG_REVEAL_PRIVATE} 1)
  set(ENV{QF_LOG_JOURNAL_SOCKET} ${WORK_DIR}/no-journal) # the log on stderr, where it is read
  set(ENV{XDG_CONFIG_HOME} ${WORK_DIR}/config)
  execute_process(COMMAND ${moved}/${BINDIR}/quenfold-preview --snapshot ${WORK_DIR}/small.png ${WORK_DIR}/small.md
                  WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK_DIR}/small.png)
    message(FATAL_ERROR "the installed program failed (exit ${rc}):\n${out}\n${err}")
  endif()
  file(REAL_PATH ${moved}/${bundle}/Contents/Resources/Ovelline_Ovelline.bundle/Resources resources)
  string(FIND "${err}" "Found resources at: ${resources}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the installed program did not find the resources of its bundle (${resources}):\n${err}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
