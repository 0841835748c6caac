# The build configuration: identity, content security policy, capabilities and permissions, the
# boot page assets (Brotli-compressed) and the compiled-in icons. A small generator, built first,
# reads the data files and writes them out as C++ tables; a malformed file stops the build.

pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

add_executable(tramil_generate_build_config cmake/generator/generate_build_config.cpp)
target_link_libraries(tramil_generate_build_config PRIVATE PkgConfig::BROTLIENC
                      nlohmann_json::nlohmann_json)

set(TRAMIL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# The build's identity, which the application and its web-process module compare at run time:
# the version and the commit, unless TRAMIL_BUILD_IDENTITY names another (the tests build a
# module of another identity). A commit reconfigures the build, so that the identity follows it.
set(TRAMIL_BUILD_IDENTITY "" CACHE STRING "Identity of this build (default: version+commit)")
if(TRAMIL_BUILD_IDENTITY)
  set(TRAMIL_IDENTITY_OF_BUILD ${TRAMIL_BUILD_IDENTITY})
else()
  set(TRAMIL_IDENTITY_OF_BUILD ${PROJECT_VERSION})
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE TRAMIL_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE TRAMIL_COMMIT_STATUS ERROR_QUIET)
  if(TRAMIL_COMMIT_STATUS EQUAL 0 AND TRAMIL_COMMIT MATCHES "^[0-9a-f]+$")
    string(APPEND TRAMIL_IDENTITY_OF_BUILD "+${TRAMIL_COMMIT}")
  endif()
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --absolute-git-dir
                  OUTPUT_VARIABLE TRAMIL_GIT_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE TRAMIL_GIT_DIR_STATUS ERROR_QUIET)
  if(TRAMIL_GIT_DIR_STATUS EQUAL 0)
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} symbolic-ref -q HEAD
                    OUTPUT_VARIABLE TRAMIL_GIT_REF OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(file HEAD packed-refs ${TRAMIL_GIT_REF})
      if(EXISTS ${TRAMIL_GIT_DIR}/${file})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TRAMIL_GIT_DIR}/${file})
      endif()
    endforeach()
  endif()
endif()
set(TRAMIL_BUILD_CONFIG_DATA ${TRAMIL_GENERATED_DIR}/build_config_data.cpp)
set(TRAMIL_IDENTITY_VALUES ${TRAMIL_GENERATED_DIR}/identity_values.hpp)
configure_file(cmake/build_identity_value.hpp.in ${TRAMIL_GENERATED_DIR}/build_identity_value.hpp @ONLY)

# The generator also reports every file it read (depfile); the glob adds files that appear later.
file(GLOB_RECURSE TRAMIL_BUILD_CONFIG_INPUTS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/app.json
     ${CMAKE_SOURCE_DIR}/capabilities/*
     ${CMAKE_SOURCE_DIR}/permissions/*
     ${CMAKE_SOURCE_DIR}/ui/*
     ${CMAKE_SOURCE_DIR}/icons/*)

add_custom_command(
  OUTPUT ${TRAMIL_BUILD_CONFIG_DATA} ${TRAMIL_IDENTITY_VALUES}
  COMMAND tramil_generate_build_config ${CMAKE_SOURCE_DIR} ${TRAMIL_GENERATED_DIR}
          ${TRAMIL_GENERATED_DIR}/build_config_data.d
  DEPENDS tramil_generate_build_config ${TRAMIL_BUILD_CONFIG_INPUTS}
  DEPFILE ${TRAMIL_GENERATED_DIR}/build_config_data.d
  COMMENT "Generating the build configuration tables"
  VERBATIM)
add_custom_target(tramil_generated DEPENDS ${TRAMIL_BUILD_CONFIG_DATA} ${TRAMIL_IDENTITY_VALUES})

