# The game's assets folder in the build tree: the source assets/ copied, plus what the tools
# generate (sound clips, level pictures, meshes). The executable finds it next to itself.
set(LD_BUILD_ASSETS ${CMAKE_BINARY_DIR}/assets)
file(GLOB_RECURSE LD_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set(LD_ASSET_STAMP ${CMAKE_BINARY_DIR}/assets.stamp)
set(LD_GENERATE_COMMANDS)
set(LD_GENERATE_DEPENDS)

# The interface font (Andika, from the fonts-sil-andika package) is copied into assets/fonts;
# it is never kept in the source tree.
find_path(LD_ANDIKA_DIR Andika-Regular.ttf
          PATHS /usr/share/fonts /usr/local/share/fonts
          PATH_SUFFIXES truetype/andika andika truetype/fonts-sil-andika
          DOC "Folder holding Andika-Regular.ttf and Andika-Bold.ttf (package fonts-sil-andika)")
if(LD_ANDIKA_DIR)
  set(LD_FONT_FILES ${LD_ANDIKA_DIR}/Andika-Regular.ttf)
  if(EXISTS ${LD_ANDIKA_DIR}/Andika-Bold.ttf)
    list(APPEND LD_FONT_FILES ${LD_ANDIKA_DIR}/Andika-Bold.ttf)
  endif()
  # The font's licence travels with it (OFL 1.1).
  list(APPEND LD_GENERATE_COMMANDS COMMAND ${CMAKE_COMMAND} -E make_directory ${LD_BUILD_ASSETS}/fonts
       COMMAND ${CMAKE_COMMAND} -E copy ${LD_FONT_FILES} ${LD_BUILD_ASSETS}/fonts/
       COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/third_party/licenses/Andika-OFL.txt
               ${LD_BUILD_ASSETS}/fonts/OFL.txt)
  list(APPEND LD_GENERATE_DEPENDS ${LD_FONT_FILES} ${CMAKE_SOURCE_DIR}/third_party/licenses/Andika-OFL.txt)
else()
  message(WARNING "The Andika font was not found (install fonts-sil-andika): the game will draw no text")
endif()
if(TARGET synth_sounds)
  list(APPEND LD_GENERATE_COMMANDS COMMAND synth_sounds ${LD_BUILD_ASSETS}/sounds)
  list(APPEND LD_GENERATE_DEPENDS synth_sounds)
endif()
# The application icon, drawn from the main menu's Game 1 picture: the window's icon, the
# desktop's (installed) and the web page's.
set(LD_ICON_PICTURE ${CMAKE_SOURCE_DIR}/assets/templates/shell/Game1Icon.json)
set(LD_ICON_SIZES 16 32 48 64 128 256 512)
if(TARGET gen_icon)
  list(APPEND LD_GENERATE_COMMANDS COMMAND gen_icon ${LD_ICON_PICTURE} ${LD_BUILD_ASSETS}/icons ${LD_ICON_SIZES})
  list(APPEND LD_GENERATE_DEPENDS gen_icon)
endif()
if(TARGET gen_vehicles)
  list(APPEND LD_GENERATE_COMMANDS COMMAND gen_vehicles ${CMAKE_SOURCE_DIR}/tools/vehicles.json ${LD_BUILD_ASSETS})
  list(APPEND LD_GENERATE_DEPENDS gen_vehicles ${CMAKE_SOURCE_DIR}/tools/vehicles.json)
endif()
if(TARGET gen_track)
  list(APPEND LD_GENERATE_COMMANDS COMMAND gen_track ${LD_BUILD_ASSETS})
  list(APPEND LD_GENERATE_DEPENDS gen_track)
endif()
if(TARGET gen_meshes)
  list(APPEND LD_GENERATE_COMMANDS COMMAND gen_meshes ${CMAKE_SOURCE_DIR}/tools/meshes.json ${LD_BUILD_ASSETS})
  list(APPEND LD_GENERATE_DEPENDS gen_meshes ${CMAKE_SOURCE_DIR}/tools/meshes.json)
endif()
if(TARGET gen_rails)
  list(APPEND LD_GENERATE_COMMANDS COMMAND gen_rails ${CMAKE_SOURCE_DIR}/tools/rails.json ${LD_BUILD_ASSETS})
  list(APPEND LD_GENERATE_DEPENDS gen_rails ${CMAKE_SOURCE_DIR}/tools/rails.json)
endif()
if(TARGET gen_dispatch)
  list(APPEND LD_GENERATE_COMMANDS COMMAND gen_dispatch ${CMAKE_SOURCE_DIR}/tools/dispatch.json ${LD_BUILD_ASSETS})
  list(APPEND LD_GENERATE_DEPENDS gen_dispatch ${CMAKE_SOURCE_DIR}/tools/dispatch.json)
endif()
add_custom_command(
  OUTPUT ${LD_ASSET_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LD_BUILD_ASSETS}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${LD_BUILD_ASSETS}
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
