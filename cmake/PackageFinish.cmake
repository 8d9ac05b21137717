# Run by CPack on the packages it made, before it copies them out. CPack
# takes a few things from the machine that made them; this sets them to
# fixed values, so that the same source gives the same package bytes.

# A .deb is an ar archive whose members (debian-binary, control.tar.gz,
# data.tar.gz) CPack writes to files first and then stores with those files'
# modes, which the umask made. dpkg-deb stores them as 100644; so do we, by
# writing that field of each 60-byte member header in place.
function(picsift_fix_deb deb)
  file(SIZE "${deb}" size)
  file(READ "${deb}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${deb} is not an ar archive")
  endif()
  get_filename_component(dir "${deb}" DIRECTORY)
  set(mode_file "${dir}/picsift-ar-mode")
  file(WRITE "${mode_file}" "100644  ")
  set(at 8)
  while(at LESS size)
    file(READ "${deb}" header OFFSET ${at} LIMIT 60)
    # Name (16), time (12), owner (6), group (6), mode (8), size (10), "`\n".
    string(LENGTH "${header}" length)
    set(end "")
    if(length EQUAL 60)
      string(SUBSTRING "${header}" 58 2 end)
    endif()
    if(NOT end STREQUAL "`\n")
      message(FATAL_ERROR "${deb}: no ar member header at byte ${at}")
    endif()
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    math(EXPR mode_at "${at} + 40")
    execute_process(COMMAND dd "of=${deb}" bs=1 "seek=${mode_at}" count=8 conv=notrunc
                    INPUT_FILE "${mode_file}" RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${deb}: could not write a member's mode: ${error}")
    endif()
    # Members start at even offsets.
    math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    if(CPACK_PICSIFT_LINK_MAP)
      # A binary linked statically names the sources of what it holds.
      if(NOT CPACK_PICSIFT_PYTHON3)
        message(FATAL_ERROR "python3 is missing: it names the linked sources in the package")
      endif()
      execute_process(COMMAND "${CPACK_PICSIFT_PYTHON3}" "${CPACK_PICSIFT_BUILT_USING}"
                              "${package}" "${CPACK_PICSIFT_LINK_MAP}" "${CPACK_PICSIFT_BUILD_DIR}"
                              ${CPACK_PICSIFT_LINK_DEPS}
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${CPACK_PICSIFT_BUILT_USING} ${package} failed: ${status}")
      endif()
    endif()
    picsift_fix_deb("${package}")
  elseif(package MATCHES "\\.zip$")
    # The zip writer stores the owner's uid and gid, the time in the local
    # time zone, and the files in the order the folder lists them; the zip
    # is written anew with none of these (rezip.py says how).
    if(NOT CPACK_PICSIFT_PYTHON3)
      message(FATAL_ERROR "python3 is missing: it writes the zip with fixed times and order")
    endif()
    execute_process(COMMAND "${CPACK_PICSIFT_PYTHON3}" "${CPACK_PICSIFT_REZIP}" "${package}"
                            "$ENV{SOURCE_DATE_EPOCH}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${CPACK_PICSIFT_REZIP} ${package} failed: ${status}")
    endif()
  endif()
endforeach()
