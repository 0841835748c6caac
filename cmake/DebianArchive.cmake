# Run by CPack on each Debian package it has made, before copying it to the build folder.
# A .deb is an ar archive of debian-binary, control.tar.* and data.tar.*; CPack gives each of
# these members the mode of the file it wrote for it, which follows the umask of the build
# (100664 under umask 0002), so that the same tree would give packages that are not the same
# bytes. dpkg-deb always writes 100644: each member's mode field is rewritten in place to that.
# (The entries inside the tar archives have their modes from the install: cmake/Install.cmake.)
set(wanted_mode "100644  ")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(mode_file ${package}.member-mode)
  file(WRITE ${mode_file} "${wanted_mode}")
  file(SIZE ${package} package_size)
  file(READ ${package} magic LIMIT 8 HEX)
  if(NOT magic STREQUAL "213c617263683e0a") # "!<arch>\n"
    message(FATAL_ERROR "${package}: not an ar archive")
  endif()
  # Each member: a header of 60 bytes (name 16, time 12, owner 6, group 6, mode 8, size 10,
  # "`\n"), then its bytes, padded to an even length.
  set(offset 8)
  while(offset LESS package_size)
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(LENGTH "${header}" header_length)
    string(SUBSTRING "${header}" 58 2 header_end)
    if(NOT header_length EQUAL 60 OR NOT header_end STREQUAL "`\n")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT mode STREQUAL wanted_mode)
      math(EXPR mode_offset "${offset} + 40")
      execute_process(COMMAND dd of=${package} bs=1 seek=${mode_offset} count=8 conv=notrunc
                              status=none
                      INPUT_FILE ${mode_file} RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${package}: could not rewrite the mode at byte ${mode_offset}")
      endif()
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE ${mode_file})
endforeach()
