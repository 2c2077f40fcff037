# The program's libraries: one static library per folder of src/, each linking
# only the folders below it in the stack the layers table of docs/layout.md gives:
#
#   base ← os ← config, page_policy ← shell ← state ← jobs ← page_records ← app ← commands
#
# shell/ declares the desktop's operations; a program links one of the two
# folders that define them, shell/headless (the tests' shell) or shell/gtk (the
# real one). These two are object libraries: all of their objects go into the
# program, so every folder's calls into the shell find them wherever they sit
# on the link line. A program links the top folder it needs and one of them:
#   target_link_libraries(x PRIVATE pelk_commands pelk_shell_headless)
#
# A file that calls into a folder above its own fails to link: every library
# gets a link check (pelk_layer_check_<folder>, built with the rest) that takes
# all of its objects, not only those something uses, with nothing above it on
# the link line (from state up, with the headless shell's objects). Includes
# that point upward are caught by tools/check_layers.sh.
#
# Included by the top-level CMakeLists.txt and by tests/fuzz/CMakeLists.txt, so
# the program, the sanitizer builds and the fuzz targets are built from the
# same libraries. Needs PELK_ROOT (the source tree) and cmake/core_deps.cmake.
# PELK_SHELL_GTK (ON in the main build) adds the GTK shell; PELK_LAYER_CHECKS
# (ON in the main build) adds the link checks.
#
# Each folder's sources are its *.cpp files, found again at every build
# (CONFIGURE_DEPENDS): a new file joins its folder's library by being there.

# ---- warnings: our own code builds without any --------------------------------------
option(PELK_WERROR "Fail the build on a warning in our own code" ON)
set(PELK_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(PELK_WERROR)
  list(APPEND PELK_WARNINGS -Werror)
endif()
# Every target of the including folder is ours; the third-party headers come in
# as system headers (imported targets), whose warnings the compilers keep quiet.
add_compile_options(${PELK_WARNINGS})

# Generated sources (embedded data) are held to no warnings.
function(pelk_generated_sources)
  set_source_files_properties(${ARGN} PROPERTIES GENERATED TRUE COMPILE_OPTIONS -Wno-error)
endfunction()

set(PELK_LAYERS "")

# pelk_layer(<name> <folder> [OBJECT] [BELOW libraries…] [LIBS third-party…] [PRIVATE_LIBS …])
# The library pelk_<name> of src/<folder>/*.cpp: static, or OBJECT for a shell.
function(pelk_layer name folder)
  cmake_parse_arguments(ARG "OBJECT" "" "BELOW;LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PELK_ROOT}/src/${folder}/*.cpp)
  if(ARG_OBJECT)
    add_library(pelk_${name} OBJECT ${sources})
  else()
    add_library(pelk_${name} STATIC ${sources})
  endif()
  target_include_directories(pelk_${name} PUBLIC ${PELK_ROOT}/src)
  target_link_libraries(pelk_${name} PUBLIC ${ARG_BELOW} ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set(PELK_LAYERS ${PELK_LAYERS} ${name} PARENT_SCOPE)
endfunction()

pelk_layer(base base LIBS fmt::fmt nlohmann_json::nlohmann_json ICU::uc ICU::i18n)
pelk_layer(os os BELOW pelk_base LIBS Threads::Threads)
pelk_layer(config config BELOW pelk_os PRIVATE_LIBS PkgConfig::YAML)
pelk_layer(page_policy page_policy BELOW pelk_os PRIVATE_LIBS PkgConfig::BROTLIDEC)
pelk_layer(shell shell BELOW pelk_page_policy)
pelk_layer(shell_headless shell/headless OBJECT BELOW pelk_shell)
pelk_layer(state state BELOW pelk_config pelk_shell)
pelk_layer(jobs jobs BELOW pelk_state)
pelk_layer(page_records page_records BELOW pelk_jobs)
pelk_layer(app app BELOW pelk_page_records)
pelk_layer(commands commands BELOW pelk_app)

if(PELK_SHELL_GTK)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 gdk-x11-3.0 x11 xext xres libnotify webkit2gtk-4.1)
  pelk_layer(shell_gtk shell/gtk OBJECT BELOW pelk_shell LIBS PkgConfig::GTK)
endif()

# The program's icon, embedded in the pages folder's library (the page table,
# generated from the page build, joins it in cmake/pages.cmake).
target_sources(pelk_page_policy PRIVATE ${PELK_GEN}/icon_data.cpp)
pelk_generated_sources(${PELK_GEN}/icon_data.cpp)

# Names the earlier build used: the whole core (every folder but the shell's
# backends) and the shell's common part.
add_library(pelk_core ALIAS pelk_commands)
add_library(pelk_shell_common ALIAS pelk_shell)

# ---- the link checks ------------------------------------------------------------------
option(PELK_LAYER_CHECKS "Link every folder's library alone with those below it" OFF)
if(PELK_LAYER_CHECKS)
  set(stub ${CMAKE_BINARY_DIR}/gen/layer_check_main.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// Generated: the entry point of the layer link checks, never run.\nint main() { return 0; }\n")
  endif()
  foreach(name ${PELK_LAYERS})
    add_executable(pelk_layer_check_${name} ${stub})
    get_target_property(type pelk_${name} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      target_link_libraries(pelk_layer_check_${name} PRIVATE pelk_${name})
    else()
      target_link_libraries(pelk_layer_check_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,pelk_${name}>")
    endif()
  endforeach()
  # The folders from state up call the shell: the headless one stands in.
  foreach(name state jobs page_records app commands)
    target_link_libraries(pelk_layer_check_${name} PRIVATE pelk_shell_headless)
  endforeach()
endif()
