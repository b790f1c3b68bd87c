#pragma once
// Las rutas tal como se pasan a las llamadas de archivos de Windows.
#include <filesystem>
#include <string>

namespace tavoki {

// La ruta en UTF-16; si no cabe en MAX_PATH, absoluta, normalizada y con "\\?\" delante (o
// "\\?\UNC\" en un recurso compartido), que es como Windows acepta hasta 32767 caracteres.
std::wstring ruta_larga(const std::filesystem::path& ruta);

// Para lo que no acepta "\\?\" (ShellExecuteW y la carpeta de trabajo de un programa): si no
// cabe en MAX_PATH, la ruta con los nombres cortos (8.3) de lo que existe, si el volumen los
// guarda; si no, tal cual.
std::wstring ruta_corta(const std::filesystem::path& ruta);

}  // namespace tavoki
