-- Helpers for the Lua code in the language files of KIVAPX.
--
-- Every helper is pure, returns text and never raises, whatever it is given:
-- nil, text, NaN, negative or huge numbers. Numbers are formatted here, with
-- our own thousands separator, since Lua prints large counts as 1e+15.
-- Values that are no usable count give "?" in place of the number.

-- A finite number >= 0 made of `value`, or nil.
local function amount(value)
    local n = value
    if type(n) == 'string' then
        n = tonumber(n)
    end
    if type(n) ~= 'number' or n ~= n or n < 0 or n == math.huge then
        return nil
    end
    return n
end

-- Whole digits of n (>= 0) with a comma between groups of three.
local function grouped(n)
    local digits = string.format('%.0f', math.floor(n))
    local head = #digits % 3
    local parts = {}
    if head > 0 then
        parts[#parts + 1] = string.sub(digits, 1, head)
    end
    for at = head + 1, #digits, 3 do
        parts[#parts + 1] = string.sub(digits, at, at + 2)
    end
    return table.concat(parts, ',')
end

local decimalUnits = {'kB', 'MB', 'GB', 'TB', 'PB', 'EB', 'ZB', 'YB'}
local binaryUnits = {'KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB', 'ZiB', 'YiB'}

-- n (>= base) in the largest unit that keeps it at 1 or more, one decimal.
local function scaled(n, base, units)
    local index = 0
    while n >= base and index < #units do
        n = n / base
        index = index + 1
    end
    -- 999.96 would print as 1000.0 of the smaller unit.
    if string.format('%.1f', n) == string.format('%.1f', base) and index < #units then
        n = n / base
        index = index + 1
    end
    return string.format('%.1f', n) .. ' ' .. units[index]
end

local function byteCount(n)
    if n == 1 then
        return '1 byte'
    end
    return grouped(n) .. ' bytes'
end

-- A count with thousands separators: "1,953,525,168".
function count(n)
    n = amount(n)
    if not n then
        return '?'
    end
    return grouped(n)
end

-- An amount of bytes: "512 bytes", "1.5 MB".
function bytes(n)
    n = amount(n)
    if not n then
        return '? bytes'
    end
    if n < 1000 then
        return byteCount(n)
    end
    return scaled(n, 1000, decimalUnits)
end

-- The size of `blocks` blocks of `blockSize` bytes: "1.0 TB (931.3 GiB)".
function size(blocks, blockSize)
    blocks = amount(blocks)
    blockSize = amount(blockSize)
    if not blocks or not blockSize then
        return '? bytes'
    end
    local total = blocks * blockSize
    if total == math.huge then
        return '? bytes'
    end
    if total < 1000 then
        return byteCount(total)
    end
    if total < 1024 then
        return scaled(total, 1000, decimalUnits) .. ' (' .. byteCount(total) .. ')'
    end
    return scaled(total, 1000, decimalUnits) .. ' (' .. scaled(total, 1024, binaryUnits) .. ')'
end

-- Megabytes per second from bytes and microseconds: "152.3 MB/s".
function speed(byteCount, us)
    byteCount = amount(byteCount)
    us = amount(us)
    if not byteCount or not us or us == 0 then
        return '? MB/s'
    end
    local rate = byteCount / us
    if rate == math.huge then
        return '? MB/s'
    end
    if rate >= 1000 then
        return grouped(rate + 0.5) .. ' MB/s'
    end
    return string.format('%.1f', rate) .. ' MB/s'
end

-- Requests per second, each request `blocksPerOperation` blocks of `blockSize` bytes.
function iops(byteCount, us, blocksPerOperation, blockSize)
    byteCount = amount(byteCount)
    us = amount(us)
    blocksPerOperation = amount(blocksPerOperation)
    blockSize = amount(blockSize)
    if not byteCount or not us or not blocksPerOperation or not blockSize or us == 0 then
        return '? IOPS'
    end
    local requestBytes = blocksPerOperation * blockSize
    if requestBytes == 0 or requestBytes == math.huge then
        return '? IOPS'
    end
    local rate = byteCount / requestBytes * 1000000 / us
    if rate == math.huge or rate ~= rate then
        return '? IOPS'
    end
    return grouped(rate + 0.5) .. ' IOPS'
end

-- A time span: "0.4 s", "42 s", "2 min 05 s", "3 h 02 min 09 s".
function duration(seconds)
    seconds = amount(seconds)
    if not seconds then
        return '? s'
    end
    if seconds < 10 then
        return string.format('%.1f', seconds) .. ' s'
    end
    local whole = math.floor(seconds)
    -- Beyond a few hundred thousand years the remainders below lose their
    -- precision; whole hours say enough.
    if whole >= 1e12 then
        return grouped(whole / 3600) .. ' h'
    end
    if whole < 60 then
        return string.format('%.0f', whole) .. ' s'
    end
    local s = whole % 60
    local minutes = (whole - s) / 60
    if minutes < 60 then
        return string.format('%.0f min %02.0f s', minutes, s)
    end
    local m = minutes % 60
    return grouped((minutes - m) / 60) .. string.format(' h %02.0f min %02.0f s', m, s)
end

-- The duration of a run given in microseconds.
function elapsed(us)
    us = amount(us)
    if not us then
        return duration(nil)
    end
    return duration(us / 1000000)
end

-- A percentage given as a number from 0 to 100: "42 %".
function percent(p)
    p = amount(p)
    if not p then
        return '? %'
    end
    return grouped(p) .. ' %'
end

-- The device node of a device identifier: "PD:/devices/.../block/sda/sda1" gives "/dev/sda1".
function node(identifier)
    if type(identifier) ~= 'string' then
        return '?'
    end
    -- The disk's sequence number the kernel gave it ("sda@12") is no part of the node's name.
    identifier = string.gsub(identifier, '@%d+$', '')
    local name = string.match(identifier, '([^/]+)/*$')
    if not name or not string.find(identifier, '/', 1, true) or string.find(name, '[^%w%._%-:]')
        or string.sub(name, 1, 1) == '.' then
        return '?'
    end
    return '/dev/' .. name
end

-- An <img> of an exported image file: 32 hex digits and an extension of
-- letters and digits, after a folder of URL-safe characters and "%"
-- escapes ("index_files/") or none, else "".
function img(name, side)
    if type(name) ~= 'string' then
        return ''
    end
    local folder, file = string.match(name, '^(.-)([^/]*)$')
    local digest = string.rep('%x', 32)
    if not (string.find(file, '^' .. digest .. '$') or string.find(file, '^' .. digest .. '%.%w+$')) then
        return ''
    end
    if folder ~= '' and not string.find(folder, '^[%w%%%._~%-]+/$') then
        return ''
    end
    side = amount(side)
    if not side or side < 1 or side > 512 then
        side = 32
    end
    local px = string.format('%.0f', math.floor(side))
    return '<img src="' .. name .. '" width="' .. px .. '" height="' .. px .. '" alt="">'
end

-- The text of the id prefix.value, or the value itself when that id is missing.
function label(prefix, value)
    if type(value) == 'number' then
        value = value == value and tostring(value) or '?'
    end
    if type(prefix) ~= 'string' or type(value) ~= 'string' or type(expand) ~= 'function' then
        return value or ''
    end
    local id = prefix .. '.' .. value
    local ok, text = pcall(expand, id)
    if not ok or type(text) ~= 'string' or text == '[UDS:' .. id .. ']' then
        return value
    end
    return text
end

-- The texts that are not empty, joined by `separator`: a value nobody gave
-- leaves no separator behind.
function joined(separator, ...)
    if type(separator) ~= 'string' then
        separator = ' '
    end
    local parts = {}
    for index = 1, select('#', ...) do
        local part = select(index, ...)
        if type(part) == 'number' then
            part = tostring(part)
        end
        if type(part) == 'string' and part ~= '' then
            parts[#parts + 1] = part
        end
    end
    return table.concat(parts, separator)
end

-- The texts that are not empty, joined by a blank.
function words(...)
    return joined(' ', ...)
end

-- The text of the id `id` when `value` is a text that is not empty (or a
-- number), else "": a caption with its value, or nothing at all.
function unlessEmpty(value, id)
    if type(value) == 'number' then
        value = tostring(value)
    end
    if type(value) ~= 'string' or value == '' or type(id) ~= 'string' or type(expand) ~= 'function' then
        return ''
    end
    local ok, text = pcall(expand, id)
    if not ok or type(text) ~= 'string' then
        return ''
    end
    return text
end

-- A count with the word that fits it: "1 block", "2,048 blocks".
function plural(n, one, many)
    if type(one) ~= 'string' then
        one = ''
    end
    if type(many) ~= 'string' then
        many = one
    end
    n = amount(n)
    if not n then
        return '? ' .. many
    end
    if n == 1 then
        return '1 ' .. one
    end
    return grouped(n) .. ' ' .. many
end

-- A device's name with its node, "DATA (/dev/sdb1)"; without a name, what
-- it is with its node, "volume /dev/sdb1".
function named(name, node, kind)
    if type(node) ~= 'string' then
        node = '?'
    end
    if type(name) == 'string' and name ~= '' then
        return name .. ' (' .. node .. ')'
    end
    if type(kind) ~= 'string' or kind == '' then
        return node
    end
    return kind .. ' ' .. node
end

-- The text with its first letter upper case, to begin a line with a phrase
-- that also stands inside sentences.
function capital(text)
    if type(text) ~= 'string' then
        return ''
    end
    return string.upper(string.sub(text, 1, 1)) .. string.sub(text, 2)
end

-- The mount points of a volume's variables (MountCount, MountPoint0 ...),
-- joined by ", "; `none` when it has none.
function mounts(vars, none)
    if type(none) ~= 'string' then
        none = ''
    end
    if type(vars) ~= 'table' then
        return none
    end
    local total = amount(vars.MountCount)
    if not total then
        return none
    end
    local list = {}
    for index = 0, math.min(total, 64) - 1 do
        local point = vars['MountPoint' .. index]
        if type(point) == 'string' and point ~= '' then
            list[#list + 1] = point
        end
    end
    if #list == 0 then
        return none
    end
    return table.concat(list, ', ')
end
