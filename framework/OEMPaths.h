#pragma once

// Where the OEM data keeps what several places read, from its root.
namespace Application::OEMPaths
{

inline constexpr const char* registryPath = "Settings/RegistryPath";
inline constexpr const char* appDataPath = "Settings/AppDataPath";
inline constexpr const char* singleInstanceID = "Settings/SingleInstanceID";
inline constexpr const char* reportCheckboxOn = "UI/Graphics/WindowReport/CheckboxOn";

} // namespace Application::OEMPaths
