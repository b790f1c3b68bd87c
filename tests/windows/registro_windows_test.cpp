// El registro en Windows: bajo %LOCALAPPDATA%\TavoKI\logs, y una caída deja su minivolcado al
// lado con una línea que lo nombra.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apoyo/carpeta_temporal.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ruta_registro.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;

std::string leer(const fs::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

TEST(RegistroWindows, the_log_lives_under_localappdata) {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    auto ruta = ruta_registro();
    ASSERT_TRUE(ruta);
    EXPECT_EQ(*ruta, fs::path(local) / L"TavoKI" / L"logs" / L"launcher.log");
    ASSERT_TRUE(abrir_registro({.archivo = ruta}));
    registrar_info("prueba de registro en windows");
    abrir_registro({});
    // Líneas de Windows: el Bloc de notas de un jugador las muestra bien.
    EXPECT_NE(leer(*ruta).find("] info prueba de registro en windows\r\n"), std::string::npos);
}

TEST(RegistroWindows, a_crash_leaves_a_minidump_beside_the_log_and_a_line_naming_it) {
    prueba::CarpetaTemporal carpeta;
    // El hijo hereda el entorno: su %LOCALAPPDATA% es la carpeta de la prueba.
    std::wstring previo = _wgetenv(L"LOCALAPPDATA");
    SetEnvironmentVariableW(L"LOCALAPPDATA", carpeta.ruta().c_str());
    std::wstring orden = L"\"" CAIDA_PRUEBA L"\"";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION proceso{};
    BOOL creado = CreateProcessW(nullptr, orden.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &inicio, &proceso);
    SetEnvironmentVariableW(L"LOCALAPPDATA", previo.c_str());
    ASSERT_TRUE(creado) << GetLastError();
    WaitForSingleObject(proceso.hProcess, 60'000);
    DWORD salida = 0;
    GetExitCodeProcess(proceso.hProcess, &salida);
    CloseHandle(proceso.hThread);
    CloseHandle(proceso.hProcess);
    EXPECT_EQ(salida, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    auto logs = carpeta.ruta() / L"TavoKI" / L"logs";
    std::string volcado;
    for (const auto& entrada : fs::directory_iterator(logs))
        if (entrada.path().extension() == L".dmp") {
            volcado = entrada.path().filename().string();
            // "MDMP": la firma de un minivolcado.
            EXPECT_EQ(leer(entrada.path()).substr(0, 4), "MDMP");
        }
    ASSERT_FALSE(volcado.empty());
    auto registro = leer(logs / L"launcher.log");
    EXPECT_NE(registro.find("about to crash"), std::string::npos) << registro;
    EXPECT_NE(
        registro.find("crash: exception 0xC0000005, minidump " + volcado + " beside this log"),
        std::string::npos)
        << registro;
}

}  // namespace
}  // namespace tavoki
