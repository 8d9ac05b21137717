# Installed files and packages.
#
# The manual page and the shell completions are the tool's own output, so
# the native build runs the freshly built binary to make them, and a Linux
# cross build runs it under its emulator. The Windows build is
# cross-compiled; its zip holds picsift.exe with a licence and a read-me in
# the line ends that Windows editors expect.

# A list separator in it would split the generator's command line.
set(PICSIFT_SUMMARY "inspect image files, fix their extensions and sort them into folders")

# Run with -P, this file is one generator step, chosen by ACTION:
#   generate: run TOOL (under EMULATOR, when given) with FLAG and write what
#     it prints to OUTPUT (the undo program's manual page is whole as it
#     prints it; the tool's gets the sections below);
#   gzip: compress INPUT into OUTPUT with GZIP, as Debian wants it (-9n:
#     the best compression, no name and no time stamp in the header).
# The installed page's NOTES: what the tool does by design that can
# surprise, and what it mends.
set(PICSIFT_MAN_NOTES [=[
.SH "NOTES"
Things that picsift does by design and that can surprise:
.IP \(bu 2
Letter case counts in patterns: \fB\(aq*.jpg\(aq\fR leaves out IMG_0001.JPG.
Take both with \fB\(aq*.[jJ][pP][gG]\(aq\fR.
.IP \(bu 2
Sub\-folders are not searched: give \fB\(aq*\(aq\fR and then \fB\(aq*/*\(aq\fR
for the folders one level down.
.IP \(bu 2
A [ in a name starts a class: write \fB\(aqa[[]1].jpg\(aq\fR for the file a[1].jpg.
.IP \(bu 2
Orientation is that of the stored pixels, not of the EXIF orientation tag:
an upright phone photo stored sideways (tag 6 or 8) counts as landscape.
.IP \(bu 2
Images whose size cannot be read (WebP, TIFF, BMP, camera raw files, a JPEG
cut short) show 0x0 and count as portrait, so split moves them to portrait;
\fBlist \-s\fR shows which they are.
.IP \(bu 2
fixext wants the one extension of each type: .jpeg is renamed to .jpg,
\&.tiff to .tif.
Run \fBfixext\fR without \fB\-r\fR first and read what it would do.
.IP \(bu 2
HEIC and AVIF files are unknown: list, fixext and split leave them alone.
.IP \(bu 2
A ratio rule is the rounded ratio, larger side over smaller, two decimals:
16:9 is \fB1.78\fR, 4:3 \fB1.33\fR, 3:2 \fB1.5\fR, 16:10 \fB1.6\fR;
1.77 leaves out every 16:9 image, and 16:9 is not a value.
.IP \(bu 2
The help screens and the version go to standard error:
\fB\%picsift\~\-\-help\~2>&1\~|\~less\fR.
.IP \(bu 2
Paths print with \e on Linux too (landscape\ea.jpg); quote them for the shell.
.IP \(bu 2
"renamed to" and "Moving" lines are printed before the rename or move;
when it fails, a line with the reason follows.
.PP
Mends picsift makes:
.IP \(bu 2
fixext keeps a file in its folder: pics\ea.png becomes pics\ea.jpg.
.IP \(bu 2
Nothing is replaced: a rename or move onto a name that exists is refused.
A rename or move that fails or is refused says why.
.IP \(bu 2
A second split leaves sorted images alone: one already in the folder it
would go to (landscape\ea.jpg, 1.78\ea.jpg) stays, with no line.
A portrait image inside landscape\e still moves, to portrait\elandscape\e.
.IP \(bu 2
Raw files keep their names: a Canon raw file is a TIFF file too, so named
\&.cr2 or .tif it is correct; the raw files of most other cameras are TIFF
files to the tool, and .3fr, .arw, .dcr, .dng, .erf, .fff, .iiq, .kdc, .mef,
\&.mos, .nef, .nrw, .pef, .rwl, .sr2, .srf and .srw, in any letter case, are
correct for them.
Raw formats without the TIFF signature (ORF, RW2, RAF, CR3, CRW) are unknown
content and left alone.
.IP \(bu 2
A rename or move rests on what the file holds when the run comes to it, and
its line leaves the tool before the rename or move: a run stopped at any
moment has printed a line for every change it made.
]=])

# The installed page's DESCRIPTION (the tool's own is empty), EXIT STATUS and
# SCRIPTING.
set(PICSIFT_MAN_DESCRIPTION [=[
.SH "DESCRIPTION"
picsift looks inside image files and acts on what it finds: \fBlist\fR
prints images with their pixel size, ratio, orientation and type;
\fBidentify\fR tells any file's content type from its leading bytes, never
from its name; \fBfixext\fR repairs wrong extensions; \fBsplit\fR sorts
images into folders by orientation or by ratio; \fBratio\fR prints a table
of screen resolutions.
The tool expands the pattern itself: \fB*\fR, \fB?\fR and \fB[...]\fR
classes (\fB[^...]\fR negates), with \e and / between folders.
]=])
set(PICSIFT_MAN_SCRIPTING [=[
.SH "EXIT STATUS"
.TP
\fB0\fR
The command ran, also when nothing matched, when a rename was refused or
failed, and when a move was refused or failed.
.TP
\fB1\fR
A command\-line error (one line, \fBpicsift: error: ...\fR), or output that
could not be written (\fBpicsift: error: write error: ...\fR).
A reader that goes away ends picsift by SIGPIPE, as it ends other tools,
with no line; where SIGPIPE is ignored, the status is 1, with no line.
.TP
\fB2\fR
A malformed pattern: \fBsyntax error in pattern\fR on standard error.
A split on orientation has printed \fBSplitting on Orientation\fR and made
its two folders by then.
.SH "SCRIPTING"
.IP \(bu 2
Quote the pattern: one pattern is taken per run, so a pattern the shell
expands into two names is an error (\fBunexpected\fR, status 1), and so is
\fBfind | xargs picsift identify\fR when find gives more than one name
(xargs then exits with 123).
Run the tool once per name instead, with \fB\-\-\fR before the name
(\fBliteral\fR is below):
.RS 2
.nf
\fBfind . \-name \(aq*.gif\(aq | while IFS= read \-r f; do\fR
\fB  picsift identify \-\- "$(literal "$f")"; done\fR
.fi
.RE
Without \fB\-\-\fR a name that begins with \- is read as flags (a file
named \-r makes \fBpicsift fixext \-r \-r\fR rename every wrongly named
file), and one that begins with @ as an argument file.
.IP \(bu 2
A name matches only itself with \fB[\fR, \fB*\fR and \fB?\fR written as
\fB[[]\fR, \fB[*]\fR and \fB[?]\fR.
In sh and in PowerShell:
.RS 2
.nf
\fBliteral() { printf \(aq%s\en\(aq "$1" | sed \(aqs/[[*?]/[&]/g\(aq; }\fR
\fBfunction ConvertTo\-PicsiftLiteral([string]$Name) {\fR
\fB  $Name \-replace \(aq([[*?])\(aq, \(aq[$1]\(aq }\fR
.fi
.RE
.IP \(bu 2
A refused or failed rename is status 0: fixext prints
\fBrename OLD NEW: reason\fR on standard output right under its
\fBOLD renamed to NEW\fR line; a successful rename of a file whose name
begins with "rename " also makes a line that begins so, so a test takes
only the line that follows a rename's own lines with that OLD and NEW.
A refused or failed move is status 0 too: split prints
\fBmove PATH DESTINATION: reason\fR on standard error, DESTINATION being
the folder, the folders PATH brings along and the name, joined with the
separator PATH uses first (/ for a bare name).
Standard error carries split's failures alone (and \fBopen PATH: reason\fR
for a file it could not read).
.IP \(bu 2
The paths a pattern with wildcards matches print with \e between folders,
on Linux too; a pattern without wildcards prints as typed.
\fBtr \(aq\e\e\(aq /\fR turns \e into /.
.IP \(bu 2
A pattern reaches one depth: \fB\(aq*/*/*\(aq\fR is two folders down, and
nothing else.
.IP \(bu 2
A name that holds a line break is printed as it is, so its line breaks in
two.
On Linux a name that holds \e is out of reach, as \e separates folders.
A name that is not UTF\-8 is printed as its bytes: read the output as
bytes (in Python, without \fBtext=True\fR).
.IP \(bu 2
An image whose size cannot be read (0x0) has the ratio
\-92233720368547760.00, the mark of no ratio at all; one with a side of 0
in its header (32x0) has 0.00: test the size for a side of 0.
.IP \(bu 2
\fBpicsift\-undo\fR(1) puts back what \fBsplit \-m\fR and
\fBfixext \-r\fR did, from what they printed.
]=])

# Replace the section heading and text from in the page being made (text)
# by to; the page must hold it.
function(picsift_replace_section from to)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TOOL} ${FLAG}: the page lacks the expected ${from}")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(ACTION STREQUAL "gzip")
    execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      file(REMOVE "${OUTPUT}")
      message(FATAL_ERROR "${GZIP} ${INPUT} failed: ${status}")
    endif()
    return()
  endif()
  execute_process(COMMAND ${EMULATOR} "${TOOL}" "${FLAG}" OUTPUT_VARIABLE text
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${FLAG} failed: ${status}")
  endif()
  if(FLAG STREQUAL "--help-man" AND NOT TOOL MATCHES "picsift-undo$")
    # whatis and apropos index a page by its NAME line, "name \- summary",
    # where the tool's own page has the name alone; the installed page warns
    # of what surprises users, and carries the licence notice that ends the
    # version text.
    picsift_replace_section(".SH \"NAME\"\npicsift\n" ".SH \"NAME\"\npicsift \\- ${SUMMARY}\n")
    execute_process(COMMAND ${EMULATOR} "${TOOL}" --version ERROR_VARIABLE version
                    RESULT_VARIABLE status)
    string(REGEX MATCH "\n (Copyright [^\n]*)\n" notice "${version}")
    if(NOT status EQUAL 0 OR NOT notice)
      message(FATAL_ERROR "${TOOL} --version gave no copyright notice: ${version}")
    endif()
    picsift_replace_section(".SH \"DESCRIPTION\"\n\n" "${PICSIFT_MAN_DESCRIPTION}")
    string(APPEND text "${PICSIFT_MAN_SCRIPTING}" "${PICSIFT_MAN_NOTES}"
           ".SH \"COPYRIGHT\"\n${CMAKE_MATCH_1}\n")
  endif()
  file(WRITE "${OUTPUT}" "${text}")
  return()
endif()

if(NOT WIN32 AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
  find_program(PICSIFT_GZIP gzip REQUIRED)
  # A list in one argument; the script splits it again.
  string(REPLACE ";" "$<SEMICOLON>" picsift_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  set(picsift_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${picsift_generated})
  # Output file, program, generator flag.
  set(picsift_generated_files
    picsift.1 picsift --help-man
    picsift.bash picsift --completion-script-bash
    _picsift picsift --completion-script-zsh
    picsift-undo.1 picsift-undo --help-man
    picsift-undo.bash picsift-undo --completion-script-bash
    _picsift-undo picsift-undo --completion-script-zsh)
  set(picsift_outputs "")
  while(picsift_generated_files)
    list(POP_FRONT picsift_generated_files name program flag)
    add_custom_command(
      OUTPUT ${picsift_generated}/${name}
      COMMAND ${CMAKE_COMMAND} -DACTION=generate -DEMULATOR=${picsift_emulator}
              -DTOOL=$<TARGET_FILE:${program}> -DFLAG=${flag}
              -DSUMMARY=${PICSIFT_SUMMARY} -DOUTPUT=${picsift_generated}/${name}
              -P ${CMAKE_CURRENT_LIST_FILE}
      DEPENDS ${program} ${CMAKE_CURRENT_LIST_FILE}
      COMMENT "Generating ${name}"
      VERBATIM)
    list(APPEND picsift_outputs ${picsift_generated}/${name})
  endwhile()

  # A native package's changelog is the Debian changelog itself; its newest
  # entry must be this version's.
  set(picsift_changelog ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog)
  file(STRINGS ${picsift_changelog} picsift_changelog_head LIMIT_COUNT 1)
  if(NOT picsift_changelog_head MATCHES "^picsift \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not for "
                        "${PROJECT_VERSION}: ${picsift_changelog_head}")
  endif()
  # Compressed file, source.
  set(picsift_compressed_files
    picsift.1.gz ${picsift_generated}/picsift.1
    picsift-undo.1.gz ${picsift_generated}/picsift-undo.1
    changelog.gz ${picsift_changelog})
  while(picsift_compressed_files)
    list(POP_FRONT picsift_compressed_files name source)
    add_custom_command(
      OUTPUT ${picsift_generated}/${name}
      COMMAND ${CMAKE_COMMAND} -DACTION=gzip -DGZIP=${PICSIFT_GZIP} -DINPUT=${source}
              -DOUTPUT=${picsift_generated}/${name} -P ${CMAKE_CURRENT_LIST_FILE}
      DEPENDS ${source} ${CMAKE_CURRENT_LIST_FILE}
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND picsift_outputs ${picsift_generated}/${name})
  endwhile()
  add_custom_target(picsift_generated_files ALL DEPENDS ${picsift_outputs})

  install(FILES ${picsift_generated}/picsift.1.gz ${picsift_generated}/picsift-undo.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  foreach(program picsift picsift-undo)
    install(FILES ${picsift_generated}/${program}.bash
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
            RENAME ${program})
  endforeach()
  # zsh reads vendor-completions under /usr, where the system's packages put
  # their scripts, and site-functions under any other prefix (Debian's zsh
  # looks in /usr/local/share/zsh/site-functions). cmake --install --prefix
  # chooses the prefix only then, so the folder is chosen then too.
  install(CODE "set(picsift_zsh_scripts \"${picsift_generated}/_picsift;${picsift_generated}/_picsift-undo\")
                set(picsift_zsh_root \"${CMAKE_INSTALL_DATAROOTDIR}/zsh\")")
  install(CODE [[
    string(REGEX REPLACE "(.)/+$" "\\1" picsift_prefix "${CMAKE_INSTALL_PREFIX}")
    set(picsift_zsh_dir site-functions)
    if(picsift_prefix STREQUAL "/usr")
      set(picsift_zsh_dir vendor-completions)
    endif()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${picsift_zsh_root}/${picsift_zsh_dir}"
         TYPE FILE FILES ${picsift_zsh_scripts})]])
  install(FILES packaging/debian/copyright ${picsift_generated}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(NOT PICSIFT_SANITIZED)
    install(FILES packaging/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME picsift)
  endif()
elseif(NOT WIN32)
  message(STATUS "picsift: no CMAKE_CROSSCOMPILING_EMULATOR, so no manual page, completions "
                 "or documents are installed")
endif()

if(WIN32)
  # Notepad and the other Windows editors expect CRLF line ends.
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(packaging/windows/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
          DESTINATION .)
endif()

set(CPACK_PACKAGE_NAME picsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the picsift developers")
# The project has no mail address of its own; the reserved .invalid domain
# says so rather than inventing one that someone may own.
set(CPACK_PACKAGE_CONTACT "the picsift developers <maintainers@picsift.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PICSIFT_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/description)
# A Windows Release link strips already; stripping a PE again writes a new
# time stamp into its header, and the zip's picsift.exe would differ from
# the one built.
if(NOT WIN32 OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageModes.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The package is installed as cmake --install --prefix /usr would install
  # it, staged under DESTDIR, so that what is chosen by the prefix (zsh's
  # folder) is chosen for /usr.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
  find_program(PICSIFT_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(PICSIFT_DPKG_SHLIBDEPS)
    # Fills Depends from the libraries the binary links: none, but for a
    # sanitized build, whose binary links the C library dynamically.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  if(CMAKE_CROSSCOMPILING)
    include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
  endif()
endif()
include(CPack)

# Make the Debian package, check it with lintian, unpack it into a scratch
# root and run what it holds; install into a scratch prefix and compare.
if(PICSIFT_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_program(PICSIFT_DPKG_DEB dpkg-deb)
  if(PICSIFT_DPKG_DEB)
    add_test(NAME install.deb
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/deb_test.sh
                     ${CMAKE_CPACK_COMMAND} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
    # cpack first brings the build up to date, which must not happen under
    # tests that are running the binary.
    set_tests_properties(install.deb PROPERTIES RUN_SERIAL TRUE)
  else()
    message(STATUS "picsift: dpkg-deb missing, the package test is left out")
  endif()

  # Press Tab in real bash and zsh sessions on a pseudo-terminal, with the
  # generated scripts set up as the package installs them and as sourced.
  find_program(PICSIFT_PYTHON3 python3)
  if(PICSIFT_PYTHON3)
    add_test(NAME shell.completion
             COMMAND ${PICSIFT_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/completion_test.py
                     $<TARGET_FILE:picsift> ${picsift_generated}/picsift.bash
                     ${picsift_generated}/_picsift
                     $<TARGET_FILE:picsift-undo> ${picsift_generated}/picsift-undo.bash
                     ${picsift_generated}/_picsift-undo)
    # 77: a shell or bash-completion is missing.
    set_tests_properties(shell.completion PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
    # Install under a prefix and for /usr, and press Tab in a zsh that finds
    # the script by itself.
    add_test(NAME install.zsh
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/zsh_test.sh ${CMAKE_COMMAND}
                     ${CMAKE_BINARY_DIR} ${PICSIFT_PYTHON3}
                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/completion_test.py)
    set_tests_properties(install.zsh PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  else()
    message(STATUS "picsift: python3 missing, the shell completion test is left out")
  endif()
endif()
