# The game's assets folder in the build tree: the source assets/ copied, plus what the tools
# generate (sound clips, level pictures, meshes). The executable finds it next to itself.
set(LD_BUILD_ASSETS ${CMAKE_BINARY_DIR}/assets)
file(GLOB_RECURSE LD_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set(LD_ASSET_STAMP ${CMAKE_BINARY_DIR}/assets.stamp)
find_path(LD_ANDIKA_DIR Andika-Regular.ttf
          PATHS /usr/share/fonts /usr/local/share/fonts
          PATH_SUFFIXES truetype/andika andika truetype/fonts-sil-andika
          DOC "Folder holding Andika-Regular.ttf and Andika-Bold.ttf (package fonts-sil-andika)")
if(NOT LD_ANDIKA_DIR)
  message(WARNING "The Andika font was not found (install fonts-sil-andika): the game will draw no text")
endif()
set(LD_ICON_PICTURE ${CMAKE_SOURCE_DIR}/assets/templates/shell/Game1Icon.json)
set(LD_ICON_SIZES 16 32 48 64 128 256 512)
# The commands that assemble an assets folder at `out` (the source assets copied, then what the
# tools generate), in commands_var; what they read, in depends_var. The build's folder and the
# reproducibility check's second folder are made by the same commands.
function(ld_asset_commands out commands_var depends_var)
  set(commands COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${out})
  set(depends)

  # The interface font (Andika, from the fonts-sil-andika package) is copied into assets/fonts;
  # it is never kept in the source tree.
  if(LD_ANDIKA_DIR)
    set(LD_FONT_FILES ${LD_ANDIKA_DIR}/Andika-Regular.ttf)
    if(EXISTS ${LD_ANDIKA_DIR}/Andika-Bold.ttf)
      list(APPEND LD_FONT_FILES ${LD_ANDIKA_DIR}/Andika-Bold.ttf)
    endif()
    # The font's licence travels with it (OFL 1.1).
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/fonts
         COMMAND ${CMAKE_COMMAND} -E copy ${LD_FONT_FILES} ${out}/fonts/
         COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/third_party/licenses/Andika-OFL.txt
                 ${out}/fonts/OFL.txt)
    list(APPEND depends ${LD_FONT_FILES} ${CMAKE_SOURCE_DIR}/third_party/licenses/Andika-OFL.txt)
  endif()
  if(TARGET synth_sounds)
    list(APPEND commands COMMAND synth_sounds ${out}/sounds)
    list(APPEND depends synth_sounds)
  endif()
  # The application icon, drawn from the main menu's Game 1 picture: the window's icon, the
  # desktop's (installed) and the web page's.
  if(TARGET gen_icon)
    list(APPEND commands COMMAND gen_icon ${LD_ICON_PICTURE} ${out}/icons ${LD_ICON_SIZES})
    list(APPEND depends gen_icon)
  endif()
  # The level and mesh generators, in this order: each reads its description in tools/ (none
  # for the track) and writes into the folder.
  foreach(generator gen_vehicles:vehicles.json gen_track gen_meshes:meshes.json gen_rails:rails.json
                    gen_dispatch:dispatch.json)
    string(REPLACE ":" ";" parts ${generator})
    list(GET parts 0 tool)
    if(NOT TARGET ${tool})
      continue()
    endif()
    set(description)
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 file)
      set(description ${CMAKE_SOURCE_DIR}/tools/${file})
    endif()
    list(APPEND commands COMMAND ${tool} ${description} ${out})
    list(APPEND depends ${tool} ${description})
  endforeach()
  set(${commands_var} ${commands} PARENT_SCOPE)
  set(${depends_var} ${depends} PARENT_SCOPE)
endfunction()
ld_asset_commands(${LD_BUILD_ASSETS} LD_GENERATE_COMMANDS LD_GENERATE_DEPENDS)

add_custom_command(
  OUTPUT ${LD_ASSET_STAMP}
  ${LD_GENERATE_COMMANDS}
  COMMAND ${CMAKE_COMMAND} -E touch ${LD_ASSET_STAMP}
  DEPENDS ${LD_ASSET_FILES} ${LD_GENERATE_DEPENDS}
  COMMENT "Building the assets folder")
add_custom_target(ld_assets ALL DEPENDS ${LD_ASSET_STAMP})

# The manifest of the files the game's own check finds clean (docs/scene-format.md, "The asset
# manifest"): written by the game after the folder is assembled, and again whenever the game
# (its class descriptions) changes.
set(LD_ASSET_MANIFEST ${LD_BUILD_ASSETS}/asset-manifest.txt)
add_custom_command(
  OUTPUT ${LD_ASSET_MANIFEST}
  COMMAND little-depot --write-asset-manifest --assets ${LD_BUILD_ASSETS}
  DEPENDS ${LD_ASSET_STAMP} little-depot
  COMMENT "Checking the assets folder and writing its manifest")
add_custom_target(ld_asset_manifest ALL DEPENDS ${LD_ASSET_MANIFEST})

# Reproducible output: the same commands make a second folder from the same sources, and the
# two must be byte for byte the same, manifest included (scripts/test builds this target).
set(LD_ASSETS_AGAIN ${CMAKE_BINARY_DIR}/assets-again)
ld_asset_commands(${LD_ASSETS_AGAIN} LD_AGAIN_COMMANDS LD_AGAIN_DEPENDS)
add_custom_target(ld_assets_reproducible
  ${LD_AGAIN_COMMANDS}
  COMMAND little-depot --write-asset-manifest --assets ${LD_ASSETS_AGAIN}
  COMMAND ${CMAKE_COMMAND} -DA=${LD_BUILD_ASSETS} -DB=${LD_ASSETS_AGAIN} -P ${CMAKE_SOURCE_DIR}/cmake/compare_trees.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LD_ASSETS_AGAIN} ${LD_ASSETS_AGAIN}-stamps.txt
  DEPENDS ld_asset_manifest ${LD_AGAIN_DEPENDS}
  COMMENT "Making the assets folder a second time and comparing the two byte for byte")
