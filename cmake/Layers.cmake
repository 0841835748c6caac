# One static library per line of src/layers.txt: tramil_<name>, built from the .cpp files of its
# folder, linking exactly the layers the table allows. Sub-folders of other layers are left out,
# and so is a sub-folder with a CMakeLists.txt of its own (a module built on its own terms).
#
# Every layer includes its headers as "<folder>/file.hpp". Its include root is a folder of the
# build tree that holds only its own folder (as symbolic links into src/), so a header of a layer
# that a target does not link cannot even be found: an include that points up does not compile.

set(TRAMIL_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layers)
file(STRINGS ${CMAKE_SOURCE_DIR}/src/layers.txt layer_lines REGEX "^[a-z]")

set(TRAMIL_LAYERS)
foreach(line IN LISTS layer_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields name folder)
  list(REMOVE_ITEM fields "-")
  list(APPEND TRAMIL_LAYERS ${name})
  set(TRAMIL_LAYER_FOLDER_${name} ${folder})
  set(TRAMIL_LAYER_DEPS_${name} ${fields})
endforeach()

# The folders of all layers, to keep a layer nested inside another out of its parent.
set(layer_folders)
foreach(name IN LISTS TRAMIL_LAYERS)
  list(APPEND layer_folders ${TRAMIL_LAYER_FOLDER_${name}})
endforeach()

# tramil_add_layer(<name>): the target of one layer. Layers that need a toolkit are added only
# when it is built (see TRAMIL_BUILD_DESKTOP).
function(tramil_add_layer name)
  set(folder ${TRAMIL_LAYER_FOLDER_${name}})
  set(source_dir ${CMAKE_SOURCE_DIR}/src/${folder})

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${source_dir}/*.cpp)
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${source_dir}/*)
  set(root ${TRAMIL_LAYER_INCLUDE_ROOT}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(entry IN LISTS entries)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${entry})
    if(relative IN_LIST layer_folders OR EXISTS ${entry}/CMakeLists.txt)
      list(FILTER sources EXCLUDE REGEX "^${entry}/")
      continue()
    endif()
    get_filename_component(entry_name ${entry} NAME)
    file(CREATE_LINK ${entry} ${root}/${folder}/${entry_name} SYMBOLIC)
  endforeach()

  add_library(tramil_${name} STATIC ${sources})
  target_include_directories(tramil_${name} PUBLIC ${root})
  foreach(dependency IN LISTS TRAMIL_LAYER_DEPS_${name})
    target_link_libraries(tramil_${name} PUBLIC tramil_${dependency})
  endforeach()
endfunction()
