# Tests of the configuration population: the statement texts, the statements
# run by the query engine on the built-in template, and the whole generation
# on a real folder.
file(GLOB _population_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/population_*_test.cpp)
tarvik_test(tarvik_configgen_population_tests
  SOURCES ${_population_tests}
  DEPS tarvik_configgen tarvik_catalogue tarvik_query tarvik_store tarvik_core tarvik_fake_xplm)
