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
                        "25=a percent sign" "3b=a semicolon" "5c=a backslash")

# Sets what follows a UTF-8 lead byte: the range of the second byte and the
# sequence's length.
macro(kiv_utf8_lead low_ high_ bytes_)
  set(low ${low_})
  set(high ${high_})
  set(bytes ${bytes_})
endmacro()

# The length of the UTF-8 sequence whose first byte is at `at` of `hex` (two
# digits a byte), or 0 when no valid sequence starts there: an overlong form,
# a surrogate, a code point past U+10FFFF, a stray or missing continuation.
function(kiv_utf8_sequence_length hex at result)
  string(LENGTH "${hex}" length)
  string(SUBSTRING "${hex}" ${at} 2 pair)
  math(EXPR lead "0x${pair}")
  # The range of the second byte, then how many bytes in all.
  if(lead LESS 128)
    set(${result} 1 PARENT_SCOPE)
    return()
  elseif(lead GREATER_EQUAL 194 AND lead LESS_EQUAL 223)
    kiv_utf8_lead(128 191 2)
  elseif(lead EQUAL 224)
    kiv_utf8_lead(160 191 3)
  elseif(lead EQUAL 237)
    kiv_utf8_lead(128 159 3)
  elseif(lead GREATER_EQUAL 225 AND lead LESS_EQUAL 239)
    kiv_utf8_lead(128 191 3)
  elseif(lead EQUAL 240)
    kiv_utf8_lead(144 191 4)
  elseif(lead GREATER_EQUAL 241 AND lead LESS_EQUAL 243)
    kiv_utf8_lead(128 191 4)
  elseif(lead EQUAL 244)
    kiv_utf8_lead(128 143 4)
  else()
    set(${result} 0 PARENT_SCOPE)
    return()
  endif()
  math(EXPR last "${at} + 2 * ${bytes}")
  if(last GREATER length)
    set(${result} 0 PARENT_SCOPE)
    return()
  endif()
  set(next ${at})
  foreach(index RANGE 1 ${bytes})
    if(index EQUAL bytes)
      break()
    endif()
    math(EXPR next "${next} + 2")
    string(SUBSTRING "${hex}" ${next} 2 pair)
    math(EXPR code "0x${pair}")
    if(code LESS low OR code GREATER high)
      set(${result} 0 PARENT_SCOPE)
      return()
    endif()
    set(low 128)
    set(high 191)
  endforeach()
  set(${result} ${bytes} PARENT_SCOPE)
endfunction()

# Stops the install when `path` holds a character no installed file can name
# so that the program starts, or that the install itself cannot list; it
# runs before anything is written.
# - A control character: a menu entry's value ends at a newline and the
#   desktop runs what follows as a line of its own; no menu entry, shell
#   script or XML file names such a program safely.
# - A %: a menu entry writes it as %%, but GLib's desktops look for the
#   program before undoing that, find none and do not start it.
# - A backslash: CMake's own install cannot copy files into such a folder.
# - A semicolon: CMake keeps the install manifest as a list, whose items a
#   ";" separates, so every path below such a folder would be listed in two
#   pieces, and a removal by the manifest would remove other paths.
# - A byte that is not UTF-8: the menu entry and the polkit action are UTF-8
#   text, and a reader refuses them or cannot read the program's path.
# The message shows every control character and every such byte by its code,
# so it stays one line of valid text.
function(kiv_refuse_unsafe_path what path)
  string(HEX "${path}" hex)
  string(LENGTH "${hex}" length)
  set(at 0)
  set(shown "")
  set(name "")
  while(at LESS length)
    kiv_utf8_sequence_length("${hex}" ${at} bytes)
    string(SUBSTRING "${hex}" ${at} 2 pair)
    math(EXPR code "0x${pair}")
    if(bytes EQUAL 0)
      string(APPEND shown "<0x${pair}>")
      if(NOT name)
        set(name "a byte that is not UTF-8 (0x${pair})")
        set(reason "which the menu entry and the polkit action, both UTF-8 text, cannot hold")
      endif()
      math(EXPR at "${at} + 2")
      continue()
    endif()
    math(EXPR end "${at} + 2 * ${bytes}")
    if(code LESS 32 OR code EQUAL 127)
      string(APPEND shown "<0x${pair}>")
      set(problem "which the menu entry, its launcher and the polkit action cannot name")
    else()
      while(at LESS end)
        string(SUBSTRING "${hex}" ${at} 2 byte)
        math(EXPR value "0x${byte}")
        string(ASCII ${value} character)
        string(APPEND shown "${character}")
        math(EXPR at "${at} + 2")
      endwhile()
      if(code EQUAL 37)
        set(problem "which GLib-based desktops do not start from a menu entry")
      elseif(code EQUAL 59)
        set(problem "which CMake's install manifest takes for the end of a path")
      elseif(code EQUAL 92)
        set(problem "which CMake's install cannot copy files into")
      else()
        set(problem "")
      endif()
    endif()
    if(problem AND NOT name)
      set(name "the control character 0x${pair}")
      foreach(entry IN LISTS KIV_CHARACTER_NAMES)
        if(entry MATCHES "^${pair}=(.*)$")
          set(name "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      set(reason "${problem}")
    endif()
    set(at ${end})
  endwhile()
  if(name)
    message(FATAL_ERROR "Refusing to install: ${what} '${shown}' holds ${name}, ${reason}. "
                        "Choose a prefix without it.")
  endif()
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
