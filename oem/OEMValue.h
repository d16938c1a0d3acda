#pragma once

#include "oem/OEMPayload.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace OEM
{
class Group;
class RecordReader;
} // namespace OEM

namespace Utils
{
class SequentialInStream;
class SequentialDuplexStream;
} // namespace Utils

// A named, typed value of an OEM group. The type text is free text that the
// file keeps after the first "|" of the name.
class OEMValue
{
public:
    OEMValue(OEM::Group* parent, std::string name, std::string type, OEMPayload payload);
    // A copy with its own payload; it starts detached (no parent) until a
    // group takes it in.
    OEMValue(const OEMValue& other);
    OEMValue& operator=(const OEMValue&) = delete;

    const std::string& name() const { return FName; }
    const std::string& type() const { return FType; }
    OEMValueType valueType() const { return FPayload.type(); }
    // Null while detached.
    OEM::Group* parent() const { return FParent; }
    const OEMPayload& payload() const { return FPayload; }
    // Also an empty name.
    void setName(const std::string& name) { FName = name; }

    bool getBool() const { return FPayload.getBool(); }
    int32_t getInt32() const { return FPayload.getInt32(); }
    int64_t getInt64() const { return FPayload.getInt64(); }
    float getFloat() const { return FPayload.getFloat(); }
    double getDouble() const { return FPayload.getDouble(); }
    const std::string& getString() const { return FPayload.getString(); }
    int32_t getItemCount() const { return FPayload.getItemCount(); }
    const std::string& getItem(int32_t index) const { return FPayload.getItem(index); }
    int32_t getSelectedIndex() const { return FPayload.getSelectedIndex(); }
    int32_t indexOfItem(const std::string& text) const { return FPayload.indexOfItem(text); }
    const uint8_t* getBinaryData() const { return FPayload.getBinaryData(); }
    uint64_t getBinarySize() const { return FPayload.getBinarySize(); }

    bool setBool(bool value) { return FPayload.setBool(value); }
    bool setInt32(int32_t value) { return FPayload.setInt32(value); }
    bool setInt64(int64_t value) { return FPayload.setInt64(value); }
    bool setFloat(float value) { return FPayload.setFloat(value); }
    bool setDouble(double value) { return FPayload.setDouble(value); }
    bool setString(const std::string& text) { return FPayload.setString(text); }
    bool setSelectedIndex(int32_t index) { return FPayload.setSelectedIndex(index); }
    bool setSelectedItem(const std::string& text) { return FPayload.setSelectedItem(text); }
    bool setBinary(const void* data, uint64_t size) { return FPayload.setBinary(data, size); }
    bool takeBinary(std::vector<uint8_t> bytes) { return FPayload.takeBinary(std::move(bytes)); }
    bool assign(const OEMPayload& other) { return FPayload.assign(other); }

    // One value record; null after a short read or damage. The new value is
    // detached. Writes no log line.
    static std::unique_ptr<OEMValue> read(Utils::SequentialInStream& in);
    // One value record. Refuses, with an error line and before writing
    // anything, a value that would not read back the same.
    bool write(Utils::SequentialDuplexStream& out) const;

private:
    friend class OEM::Group;
    friend class OEM::RecordReader;

    OEM::Group* FParent;
    std::string FName;
    std::string FType;
    OEMPayload FPayload;
};
