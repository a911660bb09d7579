# The Windows resources of a program: tavorin_windows_resources(TARGET [ICON tavorin|brindle]
# [WX]) gives it the manifest (apps/windows/windows.manifest), the icon its windows show, drawn
# by write-icon (built for Windows, run under the cross-build's emulator), and wx's resources.
# Elsewhere it does nothing.
function(tavorin_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(RC "WX" "ICON" "" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/windows-resources)
  set(TAVORIN_RC_NAME ${target})
  set(TAVORIN_RC_MANIFEST ${CMAKE_SOURCE_DIR}/apps/windows/windows.manifest)
  set(TAVORIN_RC_ICON "")
  set(TAVORIN_RC_WX "")
  set(depends ${TAVORIN_RC_MANIFEST})
  if(RC_ICON)
    if(NOT TARGET write-icon)
      add_executable(write-icon ${CMAKE_SOURCE_DIR}/apps/windows/write-icon.cpp
                                ${CMAKE_SOURCE_DIR}/shell/ui/TavorinIcon.cpp
                                ${CMAKE_SOURCE_DIR}/renamer/ui/BrindleIcon.cpp)
      target_include_directories(write-icon PRIVATE ${CMAKE_SOURCE_DIR})
      tavorin_warnings(write-icon)
    endif()
    set(icon ${dir}/${RC_ICON}.ico)
    if(NOT TARGET ${RC_ICON}_icon)
      add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:write-icon> ${icon} ${RC_ICON}
        DEPENDS write-icon
        COMMENT "The ${RC_ICON} icon")
      add_custom_target(${RC_ICON}_icon DEPENDS ${icon})
    endif()
    set(TAVORIN_RC_ICON "1 ICON \"${icon}\"")
    list(APPEND depends ${icon})
  endif()
  if(RC_WX)
    # wx's cursors and pictures, without its manifest: ours is above.
    set(TAVORIN_RC_WX "#define wxUSE_NO_MANIFEST 1\n#include <wx/msw/wx.rc>")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/apps/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  if(RC_ICON)
    add_dependencies(${target} ${RC_ICON}_icon)
  endif()
endfunction()
