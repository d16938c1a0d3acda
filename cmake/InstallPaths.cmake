# Install-time helpers for the files that name installed paths (the menu
# entry, its launcher, the polkit action, the language files). Included by
# install code only: CMAKE_INSTALL_PREFIX is the prefix of this install.
include_guard(GLOBAL)

# A folder of GNUInstallDirs as the install places it: an absolute one stays.
function(kiv_installed_folder folder result)
  cmake_path(APPEND CMAKE_INSTALL_PREFIX "${folder}" OUTPUT_VARIABLE full)
  set(${result} "${full}" PARENT_SCOPE)
endfunction()

# The characters a refusal names in words; the rest go by code.
set(KIV_CHARACTER_NAMES "09=a tab" "0a=a newline" "0d=a carriage return" "1b=an escape"
                        "25=a percent sign" "5c=a backslash")

# Stops the install when `path` holds a character no installed file can name
# so that the program starts; it runs before anything is written.
# - A control character: a menu entry's value ends at a newline and the
#   desktop runs what follows as a line of its own; no menu entry, shell
#   script or XML file names such a program safely.
# - A %: a menu entry writes it as %%, but GLib's desktops look for the
#   program before undoing that, find none and do not start it.
# - A backslash: CMake's own install cannot copy files into such a folder.
function(kiv_refuse_unsafe_path what path)
  string(HEX "${path}" hex)
  string(LENGTH "${hex}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 pair)
    math(EXPR code "0x${pair}")
    if(code LESS 32 OR code EQUAL 127)
      set(reason "which the menu entry, its launcher and the polkit action cannot name")
    elseif(code EQUAL 37)
      set(reason "which GLib-based desktops do not start from a menu entry")
    elseif(code EQUAL 92)
      set(reason "which CMake's install cannot copy files into")
    else()
      math(EXPR at "${at} + 2")
      continue()
    endif()
    set(name "the control character 0x${pair}")
    foreach(entry IN LISTS KIV_CHARACTER_NAMES)
      if(entry MATCHES "^${pair}=(.*)$")
        set(name "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    # A control character is shown by its code, so the message stays one line.
    set(shown "${path}")
    if(code LESS 32 OR code EQUAL 127)
      string(ASCII ${code} character)
      string(REPLACE "${character}" "<0x${pair}>" shown "${path}")
    endif()
    message(FATAL_ERROR "Refusing to install: ${what} '${shown}' holds ${name}, ${reason}. "
                        "Choose a prefix without it.")
  endwhile()
endfunction()

# `text` as one word of a POSIX shell: in single quotes, each ' as '\''.
function(kiv_shell_quoted text result)
  string(REPLACE "'" "'\\''" quoted "${text}")
  set(${result} "'${quoted}'" PARENT_SCOPE)
endfunction()

# `text` as one argument of a menu entry's Exec key: in double quotes with ",
# `, $ and \ escaped by a backslash, % doubled (a lone % starts a field
# code), then every backslash doubled again by the escape of string values,
# which a reader undoes first.
function(kiv_desktop_exec_quoted text result)
  string(REPLACE "\\" "\\\\" quoted "${text}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" quoted "${quoted}")
  endforeach()
  string(REPLACE "%" "%%" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(${result} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

# `text` as XML character data or attribute value.
function(kiv_xml_escaped text result)
  string(REPLACE "&" "&amp;" escaped "${text}")
  string(REPLACE "<" "&lt;" escaped "${escaped}")
  string(REPLACE ">" "&gt;" escaped "${escaped}")
  string(REPLACE "\"" "&quot;" escaped "${escaped}")
  string(REPLACE "'" "&apos;" escaped "${escaped}")
  set(${result} "${escaped}" PARENT_SCOPE)
endfunction()
