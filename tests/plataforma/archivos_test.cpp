#include "plataforma/archivos.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <thread>

#include "plataforma/windows/solo_lectura.hpp"
#endif

#include <expected>
#include <memory>
#include <string>

#include "apoyo/carpeta_temporal.hpp"

namespace tavoki {
namespace {

using prueba::CarpetaTemporal;

TEST(RenombrarReemplazando, replaces_the_target_in_one_step) {
    CarpetaTemporal carpeta;
    auto origen = carpeta.escribir("nuevo.part", "nuevo");
    auto destino = carpeta.escribir("data/\xC3\xA9.bin", "viejo");
    auto hecho = renombrar_reemplazando(origen, destino);
    ASSERT_TRUE(hecho.has_value()) << hecho.error().texto;
    EXPECT_EQ(carpeta.leer("data/\xC3\xA9.bin"), "nuevo");
    EXPECT_FALSE(std::filesystem::exists(origen));
}

TEST(RenombrarReemplazando, a_missing_source_is_not_in_use) {
    CarpetaTemporal carpeta;
    auto hecho = renombrar_reemplazando(carpeta.ruta() / "no-esta", carpeta.ruta() / "destino");
    ASSERT_FALSE(hecho.has_value());
    EXPECT_FALSE(hecho.error().en_uso);
    EXPECT_TRUE(hecho.error().texto.ends_with(" (os error 2)")) << hecho.error().texto;
}

// Sólo una carpeta lo es; un archivo o lo que falta, no.
TEST(EsCarpeta, is_true_only_for_an_existing_folder) {
    CarpetaTemporal carpeta;
    auto archivo = carpeta.escribir("data/pack.dat", "x");
    EXPECT_TRUE(es_carpeta(carpeta.ruta()));
    EXPECT_TRUE(es_carpeta(carpeta.ruta() / "data"));
    EXPECT_FALSE(es_carpeta(archivo));
    EXPECT_FALSE(es_carpeta(carpeta.ruta() / "falta"));
    EXPECT_FALSE(es_carpeta(archivo / "dentro"));
}

// La carpeta de un archivo nuevo, con las que le falten; la segunda vez ya está.
TEST(CrearCarpetas, creates_every_missing_folder_and_accepts_an_existing_one) {
    CarpetaTemporal carpeta;
    auto honda = carpeta.ruta() / "data" / "sub" / u8"\u00e9" / "x";
    for (int vez = 0; vez < 2; ++vez) {
        auto hecho = crear_carpetas(honda);
        ASSERT_TRUE(hecho.has_value()) << hecho.error();
        EXPECT_TRUE(std::filesystem::is_directory(honda));
    }
    EXPECT_TRUE(crear_carpetas(carpeta.ruta()).has_value());
}

// Un archivo donde debería ir una carpeta, al final o más arriba: el error del sistema, y el
// archivo intacto.
TEST(CrearCarpetas, a_file_in_the_way_is_an_error_with_the_system_text) {
#ifdef _WIN32
    const std::string codigo = " (os error 183)";  // ERROR_ALREADY_EXISTS
#else
    const std::string codigo = " (os error 20)";  // ENOTDIR, como create_directories
#endif
    for (std::string pedida : {"data", "data/sub/x"}) {
        CarpetaTemporal carpeta;
        carpeta.escribir("data", "un archivo");
        auto hecho = crear_carpetas(carpeta.ruta() / pedida);
        ASSERT_FALSE(hecho.has_value()) << pedida;
        EXPECT_TRUE(hecho.error().ends_with(codigo)) << pedida << ": " << hecho.error();
        EXPECT_EQ(carpeta.leer("data"), "un archivo");
    }
}

TEST(BorrarArchivo, deletes_a_file_and_a_missing_one_is_no_error) {
    CarpetaTemporal carpeta;
    auto ruta = carpeta.escribir("data/pack.dat.part", "abc");
    for (int vez = 0; vez < 2; ++vez) {
        auto hecho = borrar_archivo(ruta);
        ASSERT_TRUE(hecho.has_value()) << hecho.error();
        EXPECT_FALSE(std::filesystem::exists(ruta));
    }
    EXPECT_TRUE(borrar_archivo(carpeta.ruta() / "no-esta" / "pack.dat.part").has_value());
}

// Un temporal que resulta ser una carpeta no se toma por un archivo que borrar.
TEST(BorrarArchivo, refuses_a_folder_with_the_system_text) {
    CarpetaTemporal carpeta;
    std::filesystem::create_directory(carpeta.ruta() / "pack.dat.part");
    auto hecho = borrar_archivo(carpeta.ruta() / "pack.dat.part");
    ASSERT_FALSE(hecho.has_value());
    EXPECT_NE(hecho.error().find(" (os error "), std::string::npos) << hecho.error();
    EXPECT_TRUE(std::filesystem::is_directory(carpeta.ruta() / "pack.dat.part"));
}

TEST(CrearArchivoPrivado, writes_a_file_only_its_owner_may_open_and_never_replaces_one) {
    CarpetaTemporal carpeta;
    auto ruta = carpeta.ruta() / "clave.pem";
    ASSERT_TRUE(crear_archivo_privado(ruta, "secreto\n").has_value());
    EXPECT_EQ(carpeta.leer("clave.pem"), "secreto\n");
#ifndef _WIN32
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(ruta).permissions() & perms::all,
              perms::owner_read | perms::owner_write);
#endif

    auto otra = crear_archivo_privado(ruta, "otro");
    ASSERT_FALSE(otra.has_value());
    EXPECT_NE(otra.error().find(" (os error "), std::string::npos) << otra.error();
    EXPECT_EQ(carpeta.leer("clave.pem"), "secreto\n");

    EXPECT_FALSE(crear_archivo_privado(carpeta.ruta() / "no" / "existe.pem", "x").has_value());
}

#ifdef _WIN32
using DescriptorLocal = std::unique_ptr<void, decltype(&LocalFree)>;

std::wstring texto_sid(PSID sid) {
    wchar_t* texto = nullptr;
    if (!ConvertSidToStringSidW(sid, &texto)) return L"?";
    std::wstring resultado(texto);
    LocalFree(texto);
    return resultado;
}

std::wstring sid_del_usuario() {
    HANDLE token = nullptr;
    alignas(TOKEN_USER) unsigned char usuario[512];
    DWORD largo = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    BOOL leido = GetTokenInformation(token, TokenUser, usuario, sizeof usuario, &largo);
    CloseHandle(token);
    return leido ? texto_sid(reinterpret_cast<TOKEN_USER*>(usuario)->User.Sid) : L"";
}

// Nada si la DACL de `ruta` está protegida y su única entrada da todo al usuario `sid`; si no,
// la DACL que tiene, en SDDL.
std::expected<void, std::string> solo_del_usuario(const std::filesystem::path& ruta,
                                                  const std::wstring& sid) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(ruta.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::unexpected("no DACL read");
    DescriptorLocal dueno(descriptor, &LocalFree);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    void* entrada = nullptr;
    bool privada = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                   (control & SE_DACL_PROTECTED) && dacl && dacl->AceCount == 1 &&
                   GetAce(dacl, 0, &entrada);
    if (privada) {
        auto* permitida = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
        privada = permitida->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                  permitida->Mask == FILE_ALL_ACCESS && texto_sid(&permitida->SidStart) == sid;
    }
    if (privada) return {};
    wchar_t* sddl = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &sddl, nullptr);
    std::string texto = sddl ? std::string(sddl, sddl + wcslen(sddl)) : "?";  // SDDL es ASCII
    LocalFree(sddl);
    return std::unexpected(texto);
}

// Los permisos de Windows, leídos de vuelta: una DACL protegida (nada heredado de la carpeta,
// que suele dejar entrar también a SYSTEM y a los administradores) con una sola entrada, que da
// todo al usuario del proceso.
TEST(CrearArchivoPrivado, the_file_dacl_is_protected_and_admits_only_the_current_user) {
    std::wstring sid = sid_del_usuario();
    ASSERT_FALSE(sid.empty());
    CarpetaTemporal carpeta;
    // Wine no guarda la DACL de un archivo: la deduce de los permisos de Unix. Se ve en otro
    // archivo al que se le pone la misma DACL a mano.
    auto control = carpeta.escribir("control", "");
    PSECURITY_DESCRIPTOR puesto = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        (L"D:P(A;;FA;;;" + sid + L")").c_str(), SDDL_REVISION_1, &puesto, nullptr));
    DescriptorLocal dueno(puesto, &LocalFree);
    PACL dacl = nullptr;
    BOOL presente = FALSE, por_omision = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorDacl(puesto, &presente, &dacl, &por_omision));
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(control.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
              ERROR_SUCCESS);
    if (auto guardada = solo_del_usuario(control, sid); !guardada)
        GTEST_SKIP() << "this system does not keep the DACL set on a file: it reads back "
                     << guardada.error();

    auto ruta = carpeta.ruta() / "clave.pem";
    ASSERT_TRUE(crear_archivo_privado(ruta, "secreto\n").has_value());
    auto leida = solo_del_usuario(ruta, sid);
    EXPECT_TRUE(leida.has_value()) << leida.error();
}
#endif

#ifdef _WIN32
// Abierto como el juego en marcha abre sus archivos: sin permitir borrarlos ni reemplazarlos.
HANDLE abrir_sin_compartir_borrado(const std::filesystem::path& ruta) {
    return CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// El juego en marcha tiene sus archivos abiertos sin permitir borrarlos: Windows niega el
// reemplazo (código 5 o 32) y el destino queda intacto.
TEST(RenombrarReemplazando, a_target_held_open_without_delete_sharing_is_in_use) {
    CarpetaTemporal carpeta;
    auto origen = carpeta.escribir("nuevo.part", "nuevo");
    auto destino = carpeta.escribir("TavoKI.exe", "en marcha");
    HANDLE abierto = abrir_sin_compartir_borrado(destino);
    ASSERT_NE(abierto, INVALID_HANDLE_VALUE);
    auto hecho = renombrar_reemplazando(origen, destino);
    CloseHandle(abierto);
    ASSERT_FALSE(hecho.has_value());
    EXPECT_TRUE(hecho.error().en_uso) << hecho.error().texto;
    EXPECT_EQ(carpeta.leer("TavoKI.exe"), "en marcha");
    EXPECT_EQ(carpeta.leer("nuevo.part"), "nuevo");
}

// Un antivirus o un indexador que suelta el archivo al rato: el reemplazo se reintenta y entra.
TEST(RenombrarReemplazando, a_target_released_soon_after_is_replaced) {
    CarpetaTemporal carpeta;
    auto origen = carpeta.escribir("nuevo.part", "nuevo");
    auto destino = carpeta.escribir("pack.dat", "viejo");
    HANDLE abierto = abrir_sin_compartir_borrado(destino);
    ASSERT_NE(abierto, INVALID_HANDLE_VALUE);
    std::thread suelta([abierto] {
        Sleep(300);
        CloseHandle(abierto);
    });
    auto hecho = renombrar_reemplazando(origen, destino);
    suelta.join();
    ASSERT_TRUE(hecho.has_value()) << hecho.error().texto;
    EXPECT_EQ(carpeta.leer("pack.dat"), "nuevo");
    EXPECT_FALSE(std::filesystem::exists(origen));
}

// Instalar la versión nueva ya verificada es la intención: el sólo lectura no lo impide.
TEST(RenombrarReemplazando, a_read_only_target_is_replaced_and_left_writable) {
    CarpetaTemporal carpeta;
    auto origen = carpeta.escribir("nuevo.part", "nuevo");
    auto destino = carpeta.escribir("pack.dat", "viejo");
    ASSERT_TRUE(SetFileAttributesW(destino.c_str(), FILE_ATTRIBUTE_READONLY));
    auto hecho = renombrar_reemplazando(origen, destino);
    ASSERT_TRUE(hecho.has_value()) << hecho.error().texto;
    EXPECT_EQ(carpeta.leer("pack.dat"), "nuevo");
    EXPECT_FALSE(GetFileAttributesW(destino.c_str()) & FILE_ATTRIBUTE_READONLY);
}

// Wine reemplaza un archivo de sólo lectura de todos modos; Windows no. Lo que se prueba aquí
// es que el atributo se quita y los demás quedan.
TEST(QuitarSoloLectura, clears_only_the_read_only_attribute_of_a_file) {
    CarpetaTemporal carpeta;
    auto ruta = carpeta.escribir("pack.dat", "viejo");
    ASSERT_TRUE(SetFileAttributesW(ruta.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(quitar_solo_lectura(ruta.native()));
    DWORD atributos = GetFileAttributesW(ruta.c_str());
    EXPECT_FALSE(atributos & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(atributos & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(carpeta.leer("pack.dat"), "viejo");
    // Sin el atributo, o sin archivo, no hay nada que hacer.
    EXPECT_TRUE(quitar_solo_lectura(ruta.native()));
    EXPECT_TRUE(quitar_solo_lectura((carpeta.ruta() / "no-esta").native()));
}
#endif

}  // namespace
}  // namespace tavoki
