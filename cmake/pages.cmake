# The pages: the web build (Vite) and the embedded page table compiled into the
# pages folder's library. Included at the end of the top-level CMakeLists.txt.
#
#   web/package-lock.json ──npm ci (when needed)──▶ web/node_modules
#   web sources ──vite build──▶ build/web-dist ──pelk_embed_pages──▶ build/gen/page_table_data.cpp ──▶ pelk_page_policy
#
# npm ci runs only when node_modules is missing or came from another lock file
# (tools/web_build.cmake), so a build after the first install needs no network.
# Each build folder gets its own page build output.

pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
find_program(PELK_NPM npm REQUIRED)
find_program(PELK_NODE node REQUIRED)

set(PELK_WEB ${CMAKE_SOURCE_DIR}/web)
set(PELK_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)

file(GLOB_RECURSE PELK_WEB_SOURCES CONFIGURE_DEPENDS ${PELK_WEB}/src/*)
file(GLOB PELK_WEB_PAGES CONFIGURE_DEPENDS ${PELK_WEB}/*.html)
set(PELK_WEB_STAMP ${CMAKE_BINARY_DIR}/web-dist.stamp)
add_custom_command(
  OUTPUT ${PELK_WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -DWEB=${PELK_WEB} -DOUT=${PELK_WEB_DIST} -DNPM=${PELK_NPM} -DNODE=${PELK_NODE}
          -P ${CMAKE_SOURCE_DIR}/tools/web_build.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${PELK_WEB_STAMP}
  DEPENDS ${PELK_WEB}/package-lock.json ${PELK_WEB}/package.json ${PELK_WEB}/vite.config.js
          ${PELK_WEB_SOURCES} ${PELK_WEB_PAGES} ${CMAKE_SOURCE_DIR}/tools/web_build.cmake
  COMMENT "Building the pages"
  VERBATIM)

add_executable(pelk_embed_pages tools/embed_pages.cpp)
target_link_libraries(pelk_embed_pages PRIVATE PkgConfig::BROTLIENC PkgConfig::LIBCRYPTO)

set(PELK_PAGE_TABLE ${PELK_GEN}/page_table_data.cpp)
add_custom_command(
  OUTPUT ${PELK_PAGE_TABLE}
  COMMAND pelk_embed_pages ${PELK_WEB_DIST} ${PELK_PAGE_TABLE}
  DEPENDS pelk_embed_pages ${PELK_WEB_STAMP}
  COMMENT "Embedding the pages"
  VERBATIM)
target_sources(pelk_page_policy PRIVATE ${PELK_PAGE_TABLE})
pelk_generated_sources(${PELK_PAGE_TABLE})

if(PELK_BUILD_TESTS)
  # The page tests compare script hashes with their own SHA-256.
  target_link_libraries(unit_tests PRIVATE PkgConfig::LIBCRYPTO)

  # Writes every page as the program serves it, for the browser tests:
  #   pelk_page_dump <folder> [--nonce <text>]
  add_executable(pelk_page_dump tools/page_dump.cpp)
  target_link_libraries(pelk_page_dump PRIVATE pelk_page_policy)
endif()
