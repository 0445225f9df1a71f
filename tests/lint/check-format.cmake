# Fails when a C++ file of the tree differs from what clang-format makes of it. In a git checkout
# (or a clone) the files are those git tracks; elsewhere, such as an unpacked source archive, every
# *.cpp and *.h outside build trees.
#
#   cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<tree> [-DGIT=<program>] -P check-format.cmake

set(in_checkout FALSE)
if(GIT)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --is-inside-work-tree
                    RESULT_VARIABLE not_in_checkout OUTPUT_QUIET ERROR_QUIET)
    if(NOT not_in_checkout)
        set(in_checkout TRUE)
    endif()
endif()

if(in_checkout)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files -- "*.cpp" "*.h"
                    OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" files "${listed}")
else()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
    list(FILTER files EXCLUDE REGEX "(^|/)(build[^/]*|\\.[^/]*)/")
endif()
if(NOT files)
    message(FATAL_ERROR "no C++ files found below ${SOURCE_DIR}")
endif()

list(LENGTH files count)
message(STATUS "checking the format of ${count} files")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE drift)
if(drift)
    message(FATAL_ERROR "files differ from their clang-format form; run clang-format -i on them")
endif()
