# Run by CPack on the staged install tree before it becomes the Debian package: Debian wants the
# man page and the changelog compressed (gzip -9n: no name or time stamp, so the same input gives
# the same bytes).
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT IS_DIRECTORY ${usr})
  set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
endif()

function(gzip_into source target)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
  file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

set(man ${usr}/${CPACK_TRAMIL_MAN_DIR}/man1/tramil.1)
gzip_into(${man} ${man}.gz)
file(REMOVE ${man})
gzip_into(${CPACK_TRAMIL_DEBIAN_CHANGELOG} ${usr}/${CPACK_TRAMIL_DOC_DIR}/changelog.gz)
