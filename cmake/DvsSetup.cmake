# Shared compile settings of every dvs target.

set(DVS_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

if(DVS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Qt's automoc does not run again when a re-glob brings new headers into a target (its rule
# depends only on the headers it saw before). When the list of sources changes, its time stamp
# is removed, so the next build runs it.
function(dvs_autogen_follows_sources name sources)
    string(REPLACE ";" "\n" listing "${sources}")
    set(listfile ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
    set(previous "")
    if(EXISTS ${listfile})
        file(READ ${listfile} previous)
    endif()
    if(NOT previous STREQUAL "${listing}\n")
        file(WRITE ${listfile} "${listing}\n")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
endfunction()

# dvs_library(NAME folder [DEPS ...]): one static library over every source of a folder.
function(dvs_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    dvs_autogen_follows_sources(${name} "${sources}")
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${DVS_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# dvs_test(NAME [DEPS ...]): one GoogleTest binary over every source of a test folder.
function(dvs_test name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    dvs_autogen_follows_sources(${name} "${sources}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DVS_RUNTIME_DIR})
    target_compile_options(${name} PRIVATE ${DVS_WARNINGS})
    target_link_libraries(${name} PRIVATE dvs_testsupport ${ARG_DEPS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
