# What the core needs, shared by the main build and the fuzz build: the
# libraries it links and its embedded icon. PELK_ROOT is the source tree.

find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
set(PELK_CORE_LIBRARIES fmt::fmt nlohmann_json::nlohmann_json ICU::uc ICU::i18n PkgConfig::YAML
    PkgConfig::BROTLIDEC Threads::Threads)

# ---- embedded icon --------------------------------------------------------------
set(PELK_GEN ${CMAKE_BINARY_DIR}/gen)
add_custom_command(
  OUTPUT ${PELK_GEN}/icon_data.cpp
  COMMAND ${CMAKE_COMMAND} -DIN=${PELK_ROOT}/icons/pelk.png -DOUT=${PELK_GEN}/icon_data.cpp
          -DSYMBOL=pelk_icon_png -P ${PELK_ROOT}/tools/embed.cmake
  DEPENDS ${PELK_ROOT}/icons/pelk.png ${PELK_ROOT}/tools/embed.cmake)
