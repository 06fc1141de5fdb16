# Every scenario file under tests/scenarios is one CTest test, played headless. Scenarios
# under fixtures/<name>/ play the small assets folder tests/data/<name>; the others play the
# game's own assets.
file(GLOB_RECURSE LD_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scenarios/*.scn)
foreach(scn ${LD_SCENARIOS})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests/scenarios ${scn})
  string(REPLACE "/" "." name ${rel})
  set(assets ${CMAKE_BINARY_DIR}/assets)
  if(rel MATCHES "^fixtures/([^/]+)/")
    set(assets ${CMAKE_SOURCE_DIR}/tests/data/${CMAKE_MATCH_1})
  endif()
  add_test(NAME scenario.${name}
           COMMAND little-depot --headless --scenario ${scn} --assets ${assets} --data-dir memory)
endforeach()
