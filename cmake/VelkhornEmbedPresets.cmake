# Turns the factory preset files below PRESET_DIR into a C++ table of
# EmbeddedPreset rows (file name relative to PRESET_DIR, bytes, byte count),
# written to OUTPUT. Run as a script: cmake -DPRESET_DIR=... -DOUTPUT=... -P this file.
file(GLOB_RECURSE _files RELATIVE "${PRESET_DIR}" "${PRESET_DIR}/*.velkhorn")
list(SORT _files)

set(_data "")
set(_rows "")
set(_index 0)
foreach(_file IN LISTS _files)
    file(READ "${PRESET_DIR}/${_file}" _hex HEX)
    string(LENGTH "${_hex}" _hex_length)
    math(EXPR _size "${_hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " _bytes "${_bytes}")
    string(APPEND _data "const unsigned char preset${_index}[] = {\n    ${_bytes}\n};\n\n")
    string(REPLACE "\\" "\\\\" _name "${_file}")
    string(REPLACE "\"" "\\\"" _name "${_name}")
    string(APPEND _rows "    { \"${_name}\", preset${_index}, ${_size} },\n")
    math(EXPR _index "${_index} + 1")
endforeach()

if(_index EQUAL 0)
    set(_rows "    { nullptr, nullptr, 0 },\n")
endif()

set(_text "// Generated from the factory preset files at build time; edit those instead.
#include \"parameters/FactoryPresets.h\"

namespace velkhorn::parameters
{
namespace
{
${_data}} // namespace

const EmbeddedPreset embeddedPresets[] = {
${_rows}};

const std::size_t embeddedPresetCount = ${_index};

} // namespace velkhorn::parameters
")

file(WRITE "${OUTPUT}.tmp" "${_text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
