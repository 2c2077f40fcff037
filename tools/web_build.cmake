# Builds the pages: cmake -DWEB=<web folder> -DOUT=<output folder> -DNPM=<npm> -DNODE=<node> -P web_build.cmake
#
# Installs the npm packages with `npm ci` only when node_modules is missing or
# was installed from another lock file, then runs the Vite build into OUT.
# Several build folders share web/node_modules, so the whole step holds a lock
# (web/cmake.lock, git-ignored): one folder's install never pulls the packages
# from under another folder's build.

file(LOCK "${WEB}" DIRECTORY GUARD PROCESS TIMEOUT 900 RESULT_VARIABLE locked)
if(NOT locked STREQUAL "0")
  message(FATAL_ERROR "cannot lock ${WEB}: ${locked}")
endif()

set(installed "${WEB}/node_modules/.pelk-installed-from.json")
set(fresh FALSE)
if(EXISTS "${installed}" AND EXISTS "${WEB}/node_modules/vite/bin/vite.js")
  file(SHA256 "${installed}" was)
  file(SHA256 "${WEB}/package-lock.json" now)
  if(was STREQUAL now)
    set(fresh TRUE)
  endif()
endif()

if(NOT fresh)
  execute_process(COMMAND "${NPM}" ci --prefer-offline --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY "${WEB}" RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${WEB}")
  endif()
  configure_file("${WEB}/package-lock.json" "${installed}" COPYONLY)
endif()

execute_process(COMMAND "${NODE}" node_modules/vite/bin/vite.js build --logLevel warn --outDir "${OUT}" --emptyOutDir
                WORKING_DIRECTORY "${WEB}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the page build failed")
endif()
