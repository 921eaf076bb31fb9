# Installs the build into a scratch prefix and checks what a host application gets from it.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

# The installed headers are exactly the public ones of the installed libraries.
file(GLOB_RECURSE installed RELATIVE ${prefix}/include ${prefix}/include/*)
file(GLOB_RECURSE expected RELATIVE ${SOURCE_DIR}/include
     ${SOURCE_DIR}/include/Platform/* ${SOURCE_DIR}/include/QuenfoldKit/*)
list(FILTER expected EXCLUDE REGEX "^Platform/Web/") # the WebKitGTK backend is not installed
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed headers differ from the public ones:\n${installed}\nexpected:\n${expected}")
endif()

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
compile(kit_umbrella ${prefix}/include "${kit}\nint main() { return MD::render(\"# a\").html.empty(); }" compiles)
compile(kit_renderMarkdown ${prefix}/include "${kit}\nauto r = MD::renderMarkdown(\"\", std::nullopt, false);" fails)
compile(kit_escapeHTML ${prefix}/include "${kit}\nauto s = MD::escapeHTML(\"<\");" fails)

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

# A host application finds the package.
file(WRITE ${WORK_DIR}/consumer/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.20)
project(Consumer CXX)
find_package(QuenfoldKit CONFIG REQUIRED)
if(NOT TARGET QuenfoldKit::QuenfoldKit)
  message(FATAL_ERROR "no QuenfoldKit::QuenfoldKit")
endif()
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/consumer -B ${WORK_DIR}/consumer/build -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "find_package(QuenfoldKit) failed:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
