// A complete factory-fresh device: the image files and registry seed, the
// virtual hardware's factory state (EEPROM contents), and the three data
// stores with trusted, empty tables of contents, as the instrument leaves
// production. Without the last step a new device would fail its first self
// test with "needs reorganisation".
#pragma once

#include <filesystem>
#include <string>

namespace host {

// Idempotent: what is there is kept unless force. False with a message.
bool LayOutFactoryDevice(const std::filesystem::path& deviceRoot, bool force, std::string* error);

// The stores step alone: each store whose table of contents cannot be
// trusted is rebuilt from its (empty) folder and saved with its checksum.
bool LayOutFactoryStores(const std::filesystem::path& deviceRoot, std::string* error);

}  // namespace host
