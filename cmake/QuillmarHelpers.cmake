# Shared CMake helpers of the project.

# fendrel_component(<name> [LIBS ...])
# One engine subsystem folder: every *.cpp directly inside the calling folder is
# compiled once into the object library fendrel_<name>, which is linked into
# libFendrel.so and into the static archive the tests link. A tests/ folder
# beside the code is picked up automatically.
function(fendrel_component name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT _srcs)
    # A subsystem folder whose first source is not written yet.
    set(_srcs "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(fendrel_${name} OBJECT ${_srcs})
  target_compile_definitions(fendrel_${name} PRIVATE FENDREL_BUILD)
  target_include_directories(fendrel_${name} PUBLIC
    "${PROJECT_SOURCE_DIR}/sdk/advanced_api/include"
    "${PROJECT_SOURCE_DIR}/sdk/advanced_api")
  target_link_libraries(fendrel_${name} PUBLIC fendrel_deps ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY FENDREL_COMPONENTS fendrel_${name})
endfunction()

# quill_add_gtest(<target> [COMPONENTS <engine subsystem> ...] [LIBS ...])
# One GoogleTest executable from every *.cpp of the calling tests/ folder.
# COMPONENTS names the engine subsystems the suite tests; the objects of the
# engine (compiled once, shared with libFendrel.so) are linked straight into
# the test, so it reaches their internal symbols.
function(quill_add_gtest target)
  cmake_parse_arguments(ARG "" "" "COMPONENTS;LIBS" ${ARGN})
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${_srcs})
  # The engine's subsystems call each other in both directions (the card
  # scan reaches the readers, the readers log through the core), so a suite
  # that names any subsystem links the objects of all of them.
  set(_components "")
  if(ARG_COMPONENTS)
    get_property(_components GLOBAL PROPERTY FENDREL_COMPONENTS)
  endif()
  target_link_libraries(${target} PRIVATE ${_components} ${ARG_LIBS} quill_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR};QM_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
