# Fuzzing. Every build replays the kept inputs of tests/fuzz/regressions, and the seeds, through
# ld_fuzz_replay (a fault fails the test); the fuzz preset (clang, LD_FUZZ=ON) also builds the
# libFuzzer targets fuzz_assets, fuzz_files (fonts, images, meshes, sounds) and fuzz_scenario
# that scripts/fuzz runs for a fixed time each.
# The fuzz preset plays the release build's assets folder (LD_FUZZ_ASSETS): the generators and
# the asset check need not be built and run a third time under clang's sanitizers.
set(LD_FUZZ_ASSETS "" CACHE PATH "An assets folder built by another build for the fuzz targets (default: this build's)")
set(LD_FUZZ_ASSETS_DIR ${CMAKE_BINARY_DIR}/assets)
if(LD_FUZZ_ASSETS)
  set(LD_FUZZ_ASSETS_DIR ${LD_FUZZ_ASSETS})
endif()
add_library(ld_fuzz_harness STATIC ${CMAKE_SOURCE_DIR}/tests/fuzz/harness.cpp)
target_compile_options(ld_fuzz_harness PRIVATE ${LD_WARNINGS})
target_link_libraries(ld_fuzz_harness PUBLIC ld_app)
target_compile_definitions(ld_fuzz_harness PRIVATE LD_ASSETS_DIR="${LD_FUZZ_ASSETS_DIR}")
if(NOT LD_FUZZ_ASSETS)
  add_dependencies(ld_fuzz_harness ld_assets)
endif()

add_executable(ld_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/replay.cpp)
target_compile_options(ld_fuzz_replay PRIVATE ${LD_WARNINGS})
target_link_libraries(ld_fuzz_replay PRIVATE ld_fuzz_harness)

# The shipped scenes and templates, the level pictures generated at build time among them.
set(LD_FUZZ_SEEDS_assets ${LD_FUZZ_ASSETS_DIR}/scenes ${LD_FUZZ_ASSETS_DIR}/templates)
set(LD_FUZZ_SEEDS_files ${LD_FUZZ_ASSETS_DIR}/fonts ${LD_FUZZ_ASSETS_DIR}/images ${LD_FUZZ_ASSETS_DIR}/meshes
    ${LD_FUZZ_ASSETS_DIR}/sounds)
set(LD_FUZZ_SEEDS_scenario ${CMAKE_SOURCE_DIR}/tests/scenarios ${CMAKE_SOURCE_DIR}/docs/screenshots/shots.scn)
foreach(target assets files scenario)
  file(GLOB kept CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/${target}/*)
  add_test(NAME fuzz.regressions.${target} COMMAND ld_fuzz_replay ${target} ${kept} ${LD_FUZZ_SEEDS_${target}})
  if(LD_FUZZ)
    add_executable(fuzz_${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_${target}.cpp)
    target_compile_options(fuzz_${target} PRIVATE ${LD_WARNINGS})
    target_link_libraries(fuzz_${target} PRIVATE ld_fuzz_harness)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()
# The seed folders, for scripts/fuzz.
list(JOIN LD_FUZZ_SEEDS_assets " " seeds_assets)
list(JOIN LD_FUZZ_SEEDS_files " " seeds_files)
list(JOIN LD_FUZZ_SEEDS_scenario " " seeds_scenario)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz_seeds.txt "assets ${seeds_assets}\nfiles ${seeds_files}\nscenario ${seeds_scenario}\n")

# Inputs a loader still faults on, until their fix lands (see tests/fuzz/open/README.md).
file(GLOB LD_FUZZ_OPEN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/open/*/*.json ${CMAKE_SOURCE_DIR}/tests/fuzz/open/*/*.scn)
foreach(input ${LD_FUZZ_OPEN})
  get_filename_component(name ${input} NAME_WE)
  get_filename_component(dir ${input} DIRECTORY)
  get_filename_component(target ${dir} NAME)
  add_test(NAME fuzz.open.${target}.${name} COMMAND ld_fuzz_replay --still-faults ${target} ${input})
endforeach()
