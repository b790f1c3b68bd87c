/*
 * Checks the functions that work on the client folder: turning a manifest path into a local one,
 * reading a file's size and time, computing its digest, and listing leftover files in the watched
 * folders. The cases build real files, links and permissions in a temporary folder and compare
 * with exact values or system error texts. Helpers with one name and two bodies set times and
 * create links on Windows and on POSIX. Where a system cannot create a link, or the user is not
 * bound by permissions, the test is skipped.
 */
#include "actualizador/carpeta.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apoyo/carpeta_temporal.hpp"
#include "plataforma/error_sistema.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::sha256_hex;

// El texto del sistema para "no existe" (código 2 en ambos sistemas).
#ifdef _WIN32
const std::string texto_no_encontrado =
    texto_error_so(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
#else
// Written out in full on purpose, so that the wording and the "(os error N)" ending are checked
// too.
const std::string texto_no_encontrado = "No such file or directory (os error 2)";
#endif

// A manifest path that must be refused, with the separators under which it is read. They are given
// explicitly so that the table means the same on every system.
struct CasoRechazo {
    const char* nombre;
    const char* path;
    Separadores separadores;
};

class RutaRechazada : public testing::TestWithParam<CasoRechazo> {};

TEST_P(RutaRechazada, names_no_file_and_the_error_names_the_path) {
    auto [nombre, path, separadores] = GetParam();
    auto ruta = archivo_local("/cliente", path, separadores);
    // The streamed text is evaluated only if the check fails, which is when `ruta` does hold a
    // path, so the dereference is valid. The checks that stream `error()` rely on the same rule
    // the other way round.
    ASSERT_FALSE(ruta.has_value()) << "aceptada como " << ruta->string();
    // The error repeats the path as it stands in the manifest, not a normalised form.
    EXPECT_EQ(ruta.error(), std::string("invalid path in manifest: ") + path);
}

// Drives and a leading backslash are refused even where only "/" separates, as in "C:x" and "\x".
// Any ".." segment is enough to refuse a path, even "data/..", which would only lead back to the
// folder itself.
INSTANTIATE_TEST_SUITE_P(
    Tabla, RutaRechazada,
    testing::Values(
        CasoRechazo{"empty", "", Separadores::solo_barra},
        CasoRechazo{"absolute", "/etc/passwd", Separadores::solo_barra},
        CasoRechazo{"rooted_with_a_backslash", "\\x", Separadores::solo_barra},
        CasoRechazo{"with_a_drive", "C:/Windows/win.ini", Separadores::solo_barra},
        CasoRechazo{"only_a_drive", "C:", Separadores::solo_barra},
        CasoRechazo{"drive_relative", "C:x", Separadores::solo_barra},
        CasoRechazo{"drive_relative_with_backslashes", "C:x\\y",
                    Separadores::barra_y_barra_invertida},
        CasoRechazo{"network_share_with_slashes", "//server/share/x",
                    Separadores::barra_y_barra_invertida},
        CasoRechazo{"device_path", "\\\\?\\C:\\x", Separadores::barra_y_barra_invertida},
        CasoRechazo{"climbs_at_the_start", "../outside.txt", Separadores::solo_barra},
        CasoRechazo{"climbs_in_the_middle", "a/../../b", Separadores::solo_barra},
        CasoRechazo{"climbs_at_the_end", "data/..", Separadores::solo_barra},
        CasoRechazo{"climbs_with_backslashes", "a\\..\\..\\b",
                    Separadores::barra_y_barra_invertida},
        CasoRechazo{"network_share", "\\\\server\\share", Separadores::barra_y_barra_invertida},
        CasoRechazo{"drive_with_backslashes", "C:\\Windows\\win.ini",
                    Separadores::barra_y_barra_invertida},
        CasoRechazo{"climbs_at_the_end_with_a_backslash", "data\\..",
                    Separadores::barra_y_barra_invertida}),
    [](const testing::TestParamInfo<CasoRechazo>& caso) { return caso.param.nombre; });

TEST(ArchivoLocal, joins_each_segment_under_the_folder_keeping_blanks_and_case) {
    auto ruta = archivo_local("/cliente", "data/Sprite/a b.spr", Separadores::solo_barra);
    ASSERT_TRUE(ruta.has_value()) << ruta.error();
    EXPECT_EQ(*ruta, fs::path("/cliente") / "data" / "Sprite" / "a b.spr");
}

// The same kind of text is refused in the table above when the backslash counts as a separator.
TEST(ArchivoLocal, without_backslash_separators_a_name_keeps_its_backslashes) {
    // En Linux "\" es un carácter de nombre más: "a\..\b" es un solo archivo de la carpeta.
    auto ruta = archivo_local("/cliente", "a\\..\\b", Separadores::solo_barra);
    ASSERT_TRUE(ruta.has_value()) << ruta.error();
    EXPECT_EQ(*ruta, fs::path("/cliente") / "a\\..\\b");
}

// "data\texture/a.bmp" mixes both separators and must give three segments.
TEST(ArchivoLocal, with_backslash_separators_it_splits_there_too) {
    auto ruta =
        archivo_local("/cliente", "data\\texture/a.bmp", Separadores::barra_y_barra_invertida);
    ASSERT_TRUE(ruta.has_value()) << ruta.error();
    EXPECT_EQ(*ruta, fs::path("/cliente") / "data" / "texture" / "a.bmp");
}

TEST(ArchivoLocal, empty_and_dot_segments_stay_inside_the_folder) {
    CarpetaTemporal carpeta;
    auto archivo = carpeta.escribir("data/b.txt", "b");
    for (const char* path : {"data//b.txt", "./data/b.txt", "data/./b.txt"}) {
        auto ruta = archivo_local(carpeta.ruta(), path, Separadores::solo_barra);
        ASSERT_TRUE(ruta.has_value()) << path;
        // Compares the files themselves and not the path texts, so the result may keep or drop the
        // empty and "." segments. For this the file has to exist, which is why it is written
        // first.
        EXPECT_TRUE(fs::equivalent(*ruta, archivo)) << path;
    }
}

#ifdef _WIN32
TEST(ArchivoLocal, a_drive_in_a_later_segment_is_refused_on_windows) {
    // "a/C:b" pondría una unidad a mitad de camino: Windows la tomaría como nueva raíz.
    for (const char* path : {"data/C:b.txt", "data\\D:\\x"}) {
        auto ruta = archivo_local("C:\\cliente", path, Separadores::barra_y_barra_invertida);
        EXPECT_FALSE(ruta.has_value()) << path << " -> " << ruta->string();
    }
}

TEST(ArchivoLocal, maps_a_manifest_path_under_a_drive_folder_with_the_system_separators) {
    EXPECT_EQ(separadores_del_sistema, Separadores::barra_y_barra_invertida);
    // The third argument is left out, so the system's separators apply. The two UTF-8 bytes C3 A9
    // must become the single UTF-16 unit 00E9, and the "/" a backslash.
    auto ruta = archivo_local("C:\\Juegos\\TavoKI", "data\\texture/\xC3\xA9.bmp");
    ASSERT_TRUE(ruta.has_value()) << ruta.error();
    EXPECT_EQ(ruta->native(), L"C:\\Juegos\\TavoKI\\data\\texture\\\u00e9.bmp");
}
#else
// A colon in the first segment looks like a drive and is refused, as the table shows. Further in,
// it is part of the name.
TEST(ArchivoLocal, a_colon_outside_the_first_segment_is_accepted_on_linux) {
    auto ruta = archivo_local("/cliente", "data/a:b.txt", Separadores::solo_barra);
    ASSERT_TRUE(ruta.has_value()) << ruta.error();
    EXPECT_EQ(*ruta, fs::path("/cliente") / "data" / "a:b.txt");
}
#endif

// The nanoseconds count forward from the second, also when the second is negative: {-3600, 500} is
// one hour before 1970 plus 500 ns.
struct Hora {
    long long segundos;  // desde 1970
    long nanos;
};

#ifdef _WIN32
// Windows guarda décimas de microsegundo desde 1601: lo que baja de 100 ns se pierde.
void poner_hora(const fs::path& ruta, Hora hora, bool del_enlace = false) {
    // `FILE_FLAG_BACKUP_SEMANTICS` allows folders to be opened as well, and
    // `FILE_FLAG_OPEN_REPARSE_POINT` opens the link itself instead of its target.
    HANDLE archivo = CreateFileW(
        ruta.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (del_enlace ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
        nullptr);
    ASSERT_NE(archivo, INVALID_HANDLE_VALUE) << ruta;
    // Converts to units of 100 ns and then moves the start from 1970 to 1601. The division drops
    // the remainder, so 123,456,789 ns becomes 1,234,567 units.
    auto decimas = static_cast<unsigned long long>(hora.segundos * 10'000'000 + hora.nanos / 100 +
                                                   116'444'736'000'000'000ll);
    // The first field takes the low 32 bits and the second the high 32.
    FILETIME tiempo{static_cast<DWORD>(decimas), static_cast<DWORD>(decimas >> 32)};
    bool puesto = SetFileTime(archivo, nullptr, &tiempo, &tiempo);
    // Closed before the check, because a failed `ASSERT_TRUE` returns at once and would leave the
    // handle open.
    CloseHandle(archivo);
    ASSERT_TRUE(puesto) << ruta;
}

// Si `ruta` es un punto de reanálisis (enlace o unión), sin seguirlo.
bool es_enlace(const fs::path& ruta) {
    DWORD atributos = GetFileAttributesW(ruta.c_str());
    // The invalid value has every bit set, so without the first test a missing file would pass for
    // a link.
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_REPARSE_POINT);
}

// fs::create_symlink no existe en el libstdc++ de mingw. false si no queda un enlace: Windows
// sin permiso de crearlos (sin modo de desarrollador), o Wine 8, cuyo CreateSymbolicLinkW
// responde que sí sin crear nada.
bool crear_enlace(const fs::path& destino, const fs::path& enlace, bool a_carpeta) {
    DWORD opciones = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                     (a_carpeta ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // `make_preferred` changes the path in place, so it works on a copy. It turns each "/" of the
    // target into a backslash before the link stores it.
    auto hacia = destino;
    return CreateSymbolicLinkW(enlace.c_str(), hacia.make_preferred().c_str(), opciones) &&
           es_enlace(enlace);
}
#else
// Sets access and modification time to the same value. A failed check ends only this helper, and
// the calling test goes on.
void poner_hora(const fs::path& ruta, Hora hora, bool del_enlace = false) {
    timespec horas[2] = {{hora.segundos, hora.nanos}, {hora.segundos, hora.nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), horas, del_enlace ? AT_SYMLINK_NOFOLLOW : 0), 0)
        << ruta;
}

// Keeps the signature of the Windows version. These calls throw when they fail, so a normal return
// always means that the link exists.
bool crear_enlace(const fs::path& destino, const fs::path& enlace, bool a_carpeta) {
    if (a_carpeta)
        fs::create_directory_symlink(destino, enlace);
    else
        fs::create_symlink(destino, enlace);
    return true;
}
#endif

constexpr const char* sin_enlaces = "this system made no symbolic link";

TEST(EstadoArchivo, gives_size_and_time_to_the_nanosecond_or_to_100_ns_on_windows) {
    CarpetaTemporal carpeta;
    auto ruta = carpeta.escribir("a.bin", std::string(12345, 'x'));
    // The last two digits, 89, tell the systems apart: Linux must give them back, while Windows
    // ends in 700.
    poner_hora(ruta, {1'700'000'000, 123'456'789});
    auto estado = estado_archivo(ruta);
    ASSERT_TRUE(estado.has_value()) << estado.error();
    EXPECT_EQ(estado->tamano, 12345u);
#ifdef _WIN32
    EXPECT_TRUE(estado->modificado == static_cast<Nanos>(1'700'000'000'123'456'700ull));
#else
    EXPECT_TRUE(estado->modificado == static_cast<Nanos>(1'700'000'000'123'456'789ull));
#endif
}

TEST(EstadoArchivo, a_time_before_1970_is_zero) {
    CarpetaTemporal carpeta;
    auto ruta = carpeta.escribir("viejo.bin", "abc");
    // The sum is still negative, and `modificado` must be 0 instead of wrapping round to a huge
    // number.
    poner_hora(ruta, {-3600, 500});  // 1969-12-31 23:00
    auto estado = estado_archivo(ruta);
    ASSERT_TRUE(estado.has_value()) << estado.error();
    EXPECT_EQ(estado->tamano, 3u);
    EXPECT_TRUE(estado->modificado == 0);
}

TEST(EstadoArchivo, is_read_through_a_link) {
    CarpetaTemporal carpeta;
    auto destino = carpeta.escribir("destino.bin", std::string(777, 'd'));
    // 4200 ns is a multiple of 100, so Windows keeps it whole and one expected value serves both
    // systems.
    poner_hora(destino, {1'600'000'000, 4200});
    auto enlace = carpeta.ruta() / "enlace.bin";
    if (!crear_enlace(destino, enlace, false)) GTEST_SKIP() << sin_enlaces;
    // Without a different time on the link, a function that read the link instead of its target
    // could still pass the time check.
    poner_hora(enlace, {1'000'000'000, 700}, true);  // el propio enlace, otra hora

    auto estado = estado_archivo(enlace);
    ASSERT_TRUE(estado.has_value()) << estado.error();
    EXPECT_EQ(*estado, (EstadoArchivo{777, static_cast<Nanos>(1'600'000'000'000'004'200ull)}));
}

#ifdef _WIN32
// Una unión (junction) es un punto de reanálisis de carpeta que crea cualquier usuario;
// mklink /J es la forma corriente de hacerla. false si no queda una (el cmd de Wine 8 no las
// hace).
bool crear_union(const fs::path& destino, const fs::path& union_) {
    // `mklink` is built into cmd, so it cannot be started as a program of its own. The quotes keep
    // paths with blanks together, and the output is thrown away.
    std::wstring orden = L"cmd /c mklink /J \"" + union_.native() + L"\" \"" +
                         fs::path(destino).make_preferred().native() + L"\" >NUL 2>NUL";
    // An exit code of 0 is not enough, so it also looks whether a junction is really there.
    return _wsystem(orden.c_str()) == 0 && es_enlace(union_);
}

constexpr const char* sin_uniones = "this system made no junction";

TEST(EstadoArchivo, is_read_through_a_junction) {
    CarpetaTemporal carpeta;
    auto destino = carpeta.escribir("fuera/dentro.bin", std::string(55, 'u'));
    // 100 ns is the smallest step that Windows stores, so the comparison is exact.
    poner_hora(destino, {1'650'000'000, 100});
    if (!crear_union(carpeta.ruta() / "fuera", carpeta.ruta() / "union"))
        GTEST_SKIP() << sin_uniones;
    auto estado = estado_archivo(carpeta.ruta() / "union" / "dentro.bin");
    ASSERT_TRUE(estado.has_value()) << estado.error();
    EXPECT_EQ(*estado, (EstadoArchivo{55, static_cast<Nanos>(1'650'000'000'000'000'100ull)}));
}

TEST(ArchivosSobrantes, goes_down_a_junction_and_names_files_by_it) {
    CarpetaTemporal carpeta;
    // "fuera" is not a watched folder, so "x.bin" can only be reported through the junction inside
    // "data".
    carpeta.escribir("fuera/x.bin", "x");
    carpeta.escribir("data/y.bin", "y");
    if (!crear_union(carpeta.ruta() / "fuera", carpeta.ruta() / "data" / "union"))
        GTEST_SKIP() << sin_uniones;
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {"data/y.bin"}),
              std::vector<std::string>{"data/union/x.bin"});
}
#endif

TEST(EstadoArchivo, a_missing_file_gives_the_system_text) {
    // Only the folder exists, so the error comes from the file name.
    CarpetaTemporal carpeta;
    auto estado = estado_archivo(carpeta.ruta() / "no-esta.bin");
    ASSERT_FALSE(estado.has_value());
    EXPECT_EQ(estado.error(), texto_no_encontrado);
}

TEST(LectorPorCarpeta, gives_what_the_whole_path_gives_while_moving_between_folders) {
    CarpetaTemporal carpeta;
    carpeta.escribir("data/a.bin", "a");
    carpeta.escribir("data/b.bin", std::string(300, 'b'));
    carpeta.escribir("System/c.dll", "cc");
    carpeta.escribir("raiz.txt", "r");
    // Sin enlaces (Wine) esas dos rutas son archivos que faltan, y se comparan igual.
    crear_enlace(carpeta.ruta() / "data", carpeta.ruta() / "enlace", true);
    crear_enlace(carpeta.ruta() / "no-esta", carpeta.ruta() / "data" / "roto.bin", false);
    // Vuelve a una carpeta ya dejada, pasa por un enlace a carpeta, por lo que no existe, por
    // una "carpeta" que es un archivo y por una carpeta como si fuera un archivo; con otra
    // grafía de un nombre, que Windows da por el mismo archivo y Linux no.
    LectorPorCarpeta lector;
    for (const char* relativa :
         {"data/a.bin", "data/b.bin", "System/c.dll", "data/a.bin", "enlace/b.bin", "raiz.txt",
          "data/roto.bin", "data/no-esta.bin", "falta/x.bin", "raiz.txt/x", "data/b.bin", "System",
          "data/b.bin", "data/B.BIN", "DATA/a.bin", "data/a.bin.", "data/"}) {
        auto ruta = carpeta.ruta() / relativa;
        // Compares values and errors alike, with the function that takes the whole path as the
        // reference.
        EXPECT_EQ(lector.estado_archivo(ruta), estado_archivo(ruta)) << relativa;
        auto leido = estado_y_digest(lector, ruta);
        auto estado = estado_archivo(ruta);
        auto digest = digest_archivo(ruta);
        // The combined call succeeds only if both separate calls do.
        ASSERT_EQ(leido.has_value(), estado && digest) << relativa;
        if (leido) {
            EXPECT_EQ(leido->estado, *estado) << relativa;
            EXPECT_EQ(leido->digest, *digest) << relativa;
        } else {
            // If the state cannot be read, its error is the one reported. The digest's error
            // appears only when the state was fine.
            EXPECT_EQ(leido.error(), estado ? digest.error() : estado.error()) << relativa;
        }
    }
}

// Contenido que no se repite cada pocos bytes: un error de desplazamiento cambiaría el digest.
std::string contenido_variado(std::size_t largo) {
    std::string datos(largo, '\0');
    // A fixed starting value gives the same bytes in each run, so a failure can be repeated. It
    // must not be zero, because shifts and XOR would then yield only zeros.
    std::uint32_t x = 2463534242u;
    for (auto& c : datos) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return datos;
}

TEST(DigestArchivo, matches_the_sha256_of_the_content_at_the_chunk_edges) {
    CarpetaTemporal carpeta;
    // Covers the empty file, one byte, one below, exactly at and one above 1 MiB (1048576), and
    // three times that plus 5, which ends in a short piece. These are the places where a read loop
    // could lose or repeat bytes.
    for (std::size_t largo : {0u, 1u, 1048575u, 1048576u, 1048577u, 3u * 1048576u + 5u}) {
        auto datos = contenido_variado(largo);
        auto ruta = carpeta.escribir("f.bin", datos);
        auto digest = digest_archivo(ruta);
        ASSERT_TRUE(digest.has_value()) << largo << ": " << digest.error();
        EXPECT_EQ(*digest, sha256_hex(datos)) << largo;
    }
}

TEST(DigestArchivo, is_lower_case_hexadecimal) {
    CarpetaTemporal carpeta;
    auto digest = digest_archivo(carpeta.escribir("abc.txt", "abc"));
    ASSERT_TRUE(digest.has_value());
    // The known SHA-256 of "abc", written out so that this check does not depend on the
    // `sha256_hex` helper.
    EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DigestArchivo, a_missing_file_gives_the_system_text) {
    CarpetaTemporal carpeta;
    auto digest = digest_archivo(carpeta.ruta() / "no-esta.bin");
    ASSERT_FALSE(digest.has_value());
    // The same text that `estado_archivo` gives for a missing file.
    EXPECT_EQ(digest.error(), texto_no_encontrado);
}

TEST(DigestArchivo, a_folder_fails_with_the_read_error) {
    CarpetaTemporal carpeta;
    fs::create_directories(carpeta.ruta() / "data");
    auto digest = digest_archivo(carpeta.ruta() / "data");
    ASSERT_FALSE(digest.has_value());
#ifdef _WIN32
    // Windows no abre una carpeta como archivo: sin acceso, código 5.
    EXPECT_EQ(digest.error(), texto_error_so(std::error_code(5, std::system_category())));
#else
    // Linux lets a folder be opened for reading and refuses only the read itself, so this error
    // comes from the second step.
    EXPECT_EQ(digest.error(), "Is a directory (os error 21)");
#endif
}

#ifndef _WIN32
TEST(DigestArchivo, a_file_without_read_permission_fails) {
    // Root reads the file whatever its permissions say, so the failure expected below would not
    // happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root lee sin permisos";
    CarpetaTemporal carpeta;
    auto ruta = carpeta.escribir("cerrado.bin", "x");
    fs::permissions(ruta, fs::perms::none);
    auto digest = digest_archivo(ruta);
    ASSERT_FALSE(digest.has_value());
    EXPECT_EQ(digest.error(), "Permission denied (os error 13)");
}
#endif

using Lista = std::vector<std::string>;

TEST(ArchivosSobrantes, without_watched_folders_there_are_none) {
    CarpetaTemporal carpeta;
    carpeta.escribir("readme.txt", "x");
    carpeta.escribir("otros/a.bin", "x");
    // Files at the top and in folders that are not watched stay out of the list, although the
    // manifest is empty.
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), Lista{});
}

// Only two of these files are leftovers. The ".part" file counts as temporary, two are listed, and
// the rest lie outside the watched folders; "savedata" is not taken for "data". The empty folder
// adds no entry either.
TEST(ArchivosSobrantes, reports_unlisted_files_and_skips_temporary_listed_and_outside_ones) {
    CarpetaTemporal carpeta;
    carpeta.escribir("data/texture/old.bmp", "x");
    carpeta.escribir("data/texture/new.bmp.0a1b2c3d.part", "x");
    carpeta.escribir("data/texture/listed.bmp", "x");
    carpeta.escribir("System/itemInfo.lua", "x");
    carpeta.escribir("SystemEN/extra.lua", "x");
    carpeta.escribir("readme.txt", "x");
    carpeta.escribir(".tavo-cache.json", "{}");
    carpeta.escribir("savedata/opciones.lua", "x");
    fs::create_directories(carpeta.ruta() / "data/vacia");

    auto sobrantes =
        archivos_sobrantes(carpeta.ruta(), {"data/texture/listed.bmp", "System/itemInfo.lua"});
    EXPECT_EQ(sobrantes, (Lista{"SystemEN/extra.lua", "data/texture/old.bmp"}));
}

TEST(ArchivosSobrantes, the_comparison_with_the_manifest_is_case_sensitive) {
    CarpetaTemporal carpeta;
    carpeta.escribir("data/Login.bmp", "x");
    // Reported on Windows too, where both spellings would open the same file.
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {"data/login.bmp"}), Lista{"data/Login.bmp"});
}

#ifndef _WIN32
TEST(ArchivosSobrantes, only_looks_at_sub_folders_spelled_as_in_the_list) {
    // En un sistema que distingue mayúsculas, "DATA" y "system" no son carpetas vigiladas.
    CarpetaTemporal carpeta;
    carpeta.escribir("DATA/a.bin", "x");
    carpeta.escribir("system/b.bin", "x");
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), Lista{});
}
#endif

TEST(ArchivosSobrantes, goes_down_a_folder_link_and_names_files_by_the_link) {
    CarpetaTemporal carpeta;
    carpeta.escribir("fuera/dentro/x.bin", "x");
    carpeta.escribir("data/y.bin", "y");
    if (!crear_enlace(carpeta.ruta() / "fuera", carpeta.ruta() / "data/atajo", true))
        GTEST_SKIP() << sin_enlaces;
    // The name goes through the link "atajo", and the real place under "fuera" does not appear.
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {"data/y.bin"}), Lista{"data/atajo/dentro/x.bin"});
}

TEST(ArchivosSobrantes, two_links_to_one_folder_are_both_walked) {
    CarpetaTemporal carpeta;
    carpeta.escribir("fuera/x.bin", "x");
    fs::create_directories(carpeta.ruta() / "data");
    if (!crear_enlace(carpeta.ruta() / "fuera", carpeta.ruta() / "data/uno", true))
        GTEST_SKIP() << sin_enlaces;
    if (!crear_enlace(carpeta.ruta() / "fuera", carpeta.ruta() / "data/dos", true))
        GTEST_SKIP() << sin_enlaces;
    // The shared target is not visited just once: each link gives its own name for the same file.
    // The result is sorted, so "dos" comes first although "uno" was created first.
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), (Lista{"data/dos/x.bin", "data/uno/x.bin"}));
}

TEST(ArchivosSobrantes, a_cycle_of_links_ends) {
    CarpetaTemporal carpeta;
    carpeta.escribir("data/a/f.bin", "x");
    // Both links are relative and start from "data/a", so ".." and "../../data" both lead back to
    // "data".
    if (!crear_enlace("..", carpeta.ruta() / "data/a/bucle", true)) GTEST_SKIP() << sin_enlaces;
    if (!crear_enlace("../../data", carpeta.ruta() / "data/a/arriba", true))
        GTEST_SKIP() << sin_enlaces;
    // The file appears once, without names such as "data/a/bucle/a/f.bin". Unlike the two links of
    // the previous test, these lead to a folder that the walk is already inside.
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), Lista{"data/a/f.bin"});
}

TEST(ArchivosSobrantes, a_broken_link_counts_as_a_file) {
    CarpetaTemporal carpeta;
    fs::create_directories(carpeta.ruta() / "System");
    // The target never existed, so the link leads to no folder and is reported under its own name.
    if (!crear_enlace(carpeta.ruta() / "no-esta", carpeta.ruta() / "System/roto.lua", false))
        GTEST_SKIP() << sin_enlaces;
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), Lista{"System/roto.lua"});
}

#ifndef _WIN32
TEST(ArchivosSobrantes, a_folder_without_permission_adds_nothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root lista sin permisos";
    CarpetaTemporal carpeta;
    carpeta.escribir("data/cerrada/a.bin", "x");
    carpeta.escribir("data/b.bin", "x");
    // With no permissions the folder cannot be listed. It is passed over without an error, and its
    // neighbour "b.bin" is still found.
    fs::permissions(carpeta.ruta() / "data/cerrada", fs::perms::none);
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), Lista{"data/b.bin"});
}
#endif

#ifndef _WIN32
TEST(ArchivosSobrantes, a_name_that_is_not_utf8_carries_the_replacement_character) {
    CarpetaTemporal carpeta;
    carpeta.escribir(
        "data/mal\xff"
        "o.bin",
        "x");
    // The byte FF is not valid in UTF-8, so it comes back as EF BF BD, which is U+FFFD.
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), Lista{"data/mal\xEF\xBF\xBDo.bin"});
}

// La carpeta se abre por el nombre del sistema, no por su texto reparado.
TEST(ArchivosSobrantes, a_folder_whose_name_is_not_utf8_is_walked) {
    CarpetaTemporal carpeta;
    carpeta.escribir(
        "data/mal\xff"
        "o/a.bin",
        "x");
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), Lista{"data/mal\xEF\xBF\xBDo/a.bin"});
}
#else
// Windows admite nombres con un sustituto suelto; wine los rechaza, y ahí no se ve.
TEST(ArchivosSobrantes, a_folder_whose_name_holds_an_unpaired_surrogate_is_walked) {
    CarpetaTemporal carpeta;
    auto rara = carpeta.ruta() / L"data" / L"mal\xD800o";
    ASSERT_TRUE(fs::create_directories(carpeta.ruta() / L"data"));
    // The system call is used directly so that a refusal gives an error code and a skipped test.
    if (!CreateDirectoryW(rara.c_str(), nullptr))
        GTEST_SKIP() << "this system refuses a name with an unpaired surrogate (error "
                     << GetLastError() << ")";
    // Creates an empty file inside, because folders themselves are not reported and only a file
    // proves that the walk went in.
    HANDLE archivo = CreateFileW((rara / L"a.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(archivo, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(archivo);
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}), Lista{"data/mal\xEF\xBF\xBDo/a.bin"});
}
#endif

TEST(ArchivosSobrantes, names_beyond_ascii_come_back_as_utf8_and_their_folders_are_walked) {
    // Latín, CJK y un carácter fuera del plano básico (dos unidades en UTF-16).
    CarpetaTemporal carpeta;
    // The literal is split before "and" because "a" is a hexadecimal digit, and a joined "\xB1and"
    // would take it into the escape.
    carpeta.escribir(
        "data/\xC3\xB1"
        "and\xC3\xBA/\xE6\x97\xA5\xE6\x9C\xAC.bin",
        "x");
    carpeta.escribir("System/\xF0\x9D\x84\x9E.lua", "x");
    carpeta.escribir("data/listado-\xC3\xA9.bin", "x");
    // The listed name with "é" must not be reported, which shows that names from the disk and from
    // the manifest meet as the same UTF-8 bytes.
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {"data/listado-\xC3\xA9.bin"}),
              (Lista{"System/\xF0\x9D\x84\x9E.lua",
                     "data/\xC3\xB1"
                     "and\xC3\xBA/\xE6\x97\xA5\xE6\x9C\xAC.bin"}));
}

TEST(ArchivosSobrantes, are_sorted_by_bytes) {
    CarpetaTemporal carpeta;
    // "C" y no "B": en Windows "B.bin" y "b.bin" serían el mismo archivo.
    for (const char* nombre : {"data/b.bin", "data/C.bin", "data/a/z.bin", "data/\xC3\xA9.bin",
                               "data/a.bin", "System/x.lua", "SystemEN/x.lua"})
        carpeta.escribir(nombre, "x");
    // In byte order capitals come before small letters, so "C.bin" precedes "a.bin". The dot (2E)
    // comes just before the slash (2F), which puts "a.bin" ahead of "a/z.bin", and the slash comes
    // before "E", which puts "System/" ahead of "SystemEN/". The "é" starts with C3 and goes last.
    EXPECT_EQ(archivos_sobrantes(carpeta.ruta(), {}),
              (Lista{"System/x.lua", "SystemEN/x.lua", "data/C.bin", "data/a.bin", "data/a/z.bin",
                     "data/b.bin", "data/\xC3\xA9.bin"}));
}

}  // namespace
}  // namespace tavoki
