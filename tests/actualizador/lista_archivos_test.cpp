/*
 * Tests the list of files that the uninstaller is given, both as text built by
 * texto_lista_archivos and as a file written by escanear. The helper lineas decodes the UTF-16
 * bytes back to UTF-8 lines and checks the format on the way, so the tests can compare plain
 * strings. The last test follows the file on disk through three scans and takes a shorter path on
 * platforms without an uninstaller.
 */
#include "actualizador/lista_archivos.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "actualizador/comprobar.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "plataforma/desinstalador.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;

// Only the paths matter to the list, so every entry shares one digest and a size of 1.
Manifiesto manifiesto_de(const std::vector<std::string>& paths) {
    Manifiesto manifiesto;
    for (const auto& path : paths) manifiesto.files.push_back({path, std::string(64, 'a'), 1});
    return manifiesto;
}

// Las líneas de la lista en UTF-8, comprobando el BOM, el UTF-16LE y los CRLF.
std::vector<std::string> lineas(const std::string& bytes) {
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string texto;
    // Low byte first. The casts to unsigned char stop bytes from 0x80 up from being sign-extended
    // and spoiling the high half: ñ is stored as F1 00 and must give 0x00F1.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        texto += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    EXPECT_TRUE(texto.starts_with(u'\uFEFF'));
    std::vector<std::string> resultado;
    std::string linea;
    // Starts at 1 to skip the byte-order mark, so a list with only the mark yields no lines.
    for (std::size_t i = 1; i < texto.size(); ++i) {
        char32_t punto = texto[i];
        // Joins a surrogate pair and consumes its second half. For 🎮 the units D83C DFAE give
        // 0x10000 + 0xF000 + 0x3AE = 0x1F3AE.
        if (punto >= 0xD800 && punto < 0xDC00 && i + 1 < texto.size())
            punto = 0x10000 + ((punto - 0xD800) << 10) + (texto[++i] - 0xDC00);
        if (punto == u'\r') {
            EXPECT_EQ(i + 1 < texto.size() ? texto[i + 1] : u'\0', u'\n') << "CR without LF";
            resultado.push_back(linea);
            linea.clear();
            // Steps over the LF. An LF without a CR is not a line end here: it stays in the text
            // and makes the comparison fail.
            ++i;
        } else if (punto < 0x80) {
            linea += static_cast<char>(punto);
        } else if (punto < 0x800) {
            // Two-byte UTF-8: ñ, 0xF1, becomes C3 B1.
            linea += static_cast<char>(0xC0 | punto >> 6);
            linea += static_cast<char>(0x80 | (punto & 0x3F));
        } else if (punto < 0x10000) {
            linea += static_cast<char>(0xE0 | punto >> 12);
            linea += static_cast<char>(0x80 | (punto >> 6 & 0x3F));
            linea += static_cast<char>(0x80 | (punto & 0x3F));
        } else {
            // Four-byte UTF-8: 0x1F3AE becomes F0 9F 8E AE.
            linea += static_cast<char>(0xF0 | punto >> 18);
            linea += static_cast<char>(0x80 | (punto >> 12 & 0x3F));
            linea += static_cast<char>(0x80 | (punto >> 6 & 0x3F));
            linea += static_cast<char>(0x80 | (punto & 0x3F));
        }
    }
    EXPECT_TRUE(linea.empty()) << "the last line has no CRLF: " << linea;
    return resultado;
}

TEST(ListaArchivos, lists_each_file_with_its_partial_download_pattern_then_its_folders) {
    auto texto = texto_lista_archivos(manifiesto_de({
        "TavoKI.exe",
        "data/ñandú.txt",
        "System\\a\\b.dll",
        "data//./readme",
        "SystemEN/🎮.ini",
        "data/.hidden",
    }));
    // Separators become backslashes, and empty or "." parts vanish, so "data//./readme" is listed
    // as "data\\readme". A name without an extension, which includes ".hidden", gets two dots
    // before the question marks. Files keep the manifest's order; the folders run here from
    // longest to shortest, 9, 9, 7 and 5 characters.
    std::vector<std::string> esperadas = {
        "TavoKI.exe",
        "TavoKI.exe.????????.part",
        "data\\ñandú.txt",
        "data\\ñandú.txt.????????.part",
        "System\\a\\b.dll",
        "System\\a\\b.dll.????????.part",
        "data\\readme",
        "data\\readme..????????.part",
        "SystemEN\\🎮.ini",
        "SystemEN\\🎮.ini.????????.part",
        "data\\.hidden",
        "data\\.hidden..????????.part",
        // Las carpetas, las hijas antes que las madres: el desinstalador vacía de abajo arriba.
        "System\\a\\",
        "SystemEN\\",
        "System\\",
        "data\\",
    };
    EXPECT_EQ(lineas(texto), esperadas);
}

// Lo que no puede ser un archivo de Windows dentro de la carpeta no entra: un comodín en la
// lista haría borrar al desinstalador los archivos del jugador.
TEST(ListaArchivos, leaves_out_what_cannot_name_a_windows_file_inside_the_folder) {
    // Each path is tried alone, so the result must have no lines at all: neither the file, nor its
    // pattern, nor a folder derived from it.
    const std::vector<std::string> fuera = {
        "../fuera.txt",
        "data/../../fuera.txt",
        "data/*",
        "data/?.bin",
        "C:/Windows/x.dll",
        "data/b:flujo",
        "data/a<b",
        "data/a|b",
        "data/\"x\"",
        "data/linea\r\nx.bin",
        "data/tab\tx.bin",
        "data/punto.",
        "data/espacio ",
        "",
        "/",
        "./.",
        std::string(701, 'x'),
    };
    for (const auto& path : fuera)
        EXPECT_EQ(lineas(texto_lista_archivos(manifiesto_de({path}))), std::vector<std::string>{})
            << path;
    // El límite cuenta unidades UTF-16, con la carpeta.
    auto larga = std::string(695, 'x') + "/abcd";
    // The path is 695 + 1 + 4 = 700 units long and is accepted with its three lines: file, pattern
    // and folder. The 701 characters above are refused, so the limit falls between the two and
    // does not include the pattern's suffix.
    EXPECT_EQ(lineas(texto_lista_archivos(manifiesto_de({larga}))).size(), 3u);
}

TEST(ListaArchivos, a_check_on_windows_writes_it_and_rewrites_it_only_when_the_manifest_changes) {
    prueba::CarpetaTemporal carpeta;
    auto manifiesto = manifiesto_de({"data/uno.bin"});
    escanear(carpeta.ruta(), manifiesto, Cache{}, TipoComprobacion::normal, std::nullopt);
    auto lista = carpeta.ruta() / nombre_lista_archivos;
    if (!hay_desinstalador) {
        // Sin desinstalador la comprobación sigue escribiendo sólo la caché.
        EXPECT_FALSE(fs::exists(lista));
        EXPECT_FALSE(fs::exists(carpeta.ruta() / nombre_lista_archivos_temporal));
        return;
    }
    EXPECT_EQ(lineas(carpeta.leer(nombre_lista_archivos)),
              (std::vector<std::string>{"data\\uno.bin", "data\\uno.bin.????????.part", "data\\"}));

    // Moving the time back an hour makes a rewrite visible even where the file system keeps coarse
    // timestamps.
    auto antigua = fs::last_write_time(lista) - std::chrono::hours(1);
    fs::last_write_time(lista, antigua);
    // A forced check must not touch the list either; only a change in its contents justifies
    // writing it.
    escanear(carpeta.ruta(), manifiesto, Cache{}, TipoComprobacion::forzada, std::nullopt);
    EXPECT_EQ(fs::last_write_time(lista), antigua) << "the same list was written again";

    escanear(carpeta.ruta(), manifiesto_de({"dos.bin"}), Cache{}, TipoComprobacion::normal,
             std::nullopt);
    EXPECT_EQ(lineas(carpeta.leer(nombre_lista_archivos)),
              (std::vector<std::string>{"dos.bin", "dos.bin.????????.part"}));
    EXPECT_FALSE(fs::exists(carpeta.ruta() / nombre_lista_archivos_temporal));
}

}  // namespace
}  // namespace tavoki
