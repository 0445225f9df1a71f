# Compile settings shared by every target of the tree (product, tests, benchmarks, fuzzers), and
# the stricter ones that only the product's own code is held to.
add_library(mirovo_common_options INTERFACE)
target_compile_options(mirovo_common_options INTERFACE -Wall -Wextra)
# Turn whole classes of encoding and ownership mistakes into compile errors.
target_compile_definitions(mirovo_common_options INTERFACE
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CAST_TO_ASCII
    QT_NO_FOREACH
    QT_NO_KEYWORDS
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER)
if(MIROVO_SANITIZE)
    target_compile_options(mirovo_common_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(mirovo_common_options INTERFACE -fsanitize=address,undefined)
endif()
if(MIROVO_FUZZ)
    target_compile_options(mirovo_common_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(mirovo_common_options INTERFACE -fsanitize=address,undefined)
endif()

add_library(mirovo_product_options INTERFACE)
target_link_libraries(mirovo_product_options INTERFACE mirovo_common_options)
target_compile_options(mirovo_product_options INTERFACE
    -Wpedantic -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor)
target_compile_definitions(mirovo_product_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_STRICT_ITERATORS)

# One static library per layer, from the folder of the same name. A layer links only the layers
# below it, so an include that points upwards, or a Widgets header in a layer without Widgets,
# does not compile.
function(mirovo_add_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "LINKS")
    file(GLOB layer_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER layer_sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(mirovo_${name} STATIC ${layer_sources})
    target_include_directories(mirovo_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(mirovo_${name} PUBLIC ${layer_LINKS} PRIVATE mirovo_product_options)
endfunction()
