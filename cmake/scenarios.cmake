# Every scenario file under tests/scenarios is one CTest test, played headless.
file(GLOB_RECURSE LD_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scenarios/*.scn)
foreach(scn ${LD_SCENARIOS})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests/scenarios ${scn})
  string(REPLACE "/" "." name ${rel})
  add_test(NAME scenario.${name}
           COMMAND little-depot --headless --scenario ${scn} --assets ${CMAKE_BINARY_DIR}/assets
                   --data-dir memory)
endforeach()
