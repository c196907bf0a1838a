// Reading the object server's registry settings (trace values, ODBC options)
// from HKEY_LOCAL_MACHINE, either from the environment key of the product
// family or from the key of one product.
#pragma once

#include <cstdint>
#include <string>

// The environment key of the product family, read with an empty product key.
// The key texts are constants, so that reading a setting does not depend on
// the order in which a library's static objects are made (the trace reads
// its settings while the object server is being loaded).
inline constexpr char layerEnvironmentKeyText[] = "Software\\Torvenik Quellmar\\Brevanta 1.0\\KMX Environment\\BD Layer";
// The products key: one key per product name below it, and below each the
// key layerProductSubKey.
inline constexpr char layerProductsKeyText[] = "Software\\Torvenik Quellmar\\KMX Products";
inline constexpr char layerProductSubKeyText[] = "Product Environment\\BD Layer";
inline const std::string layerEnvironmentKey = layerEnvironmentKeyText;
inline const std::string layerProductsKey = layerProductsKeyText;
inline const std::string layerProductSubKey = layerProductSubKeyText;

// Reads one value into buffer: 0 on success, otherwise the registry's result
// code (2 when a key or the value is missing, 234 when the buffer is too
// small), and the caller takes its default. On success at most size bytes
// are copied, size becomes the length of the data, and a text value (string
// or expandable string) is terminated inside the buffer; a text that fills
// the buffer without a terminator loses its last character (a whole
// character, never part of one) to make room for it. Numbers are 32-bit
// values read with a size of 4.
std::int32_t readLayerSetting(const std::string& productKey, const std::string& valueName, void* buffer,
                              std::uint32_t& size);
