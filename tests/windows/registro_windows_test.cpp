// El registro en Windows: bajo %LOCALAPPDATA%\TavoKI\logs; dos procesos a la vez y otro programa
// que lo tiene abierto no le hacen perder líneas; una caída deja su minivolcado al lado con una
// línea que lo nombra.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/registro_compartido.hpp"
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

// Arranca `orden` con el entorno de este proceso; el proceso, o nada.
HANDLE arrancar(std::wstring orden) {
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION proceso{};
    if (!CreateProcessW(nullptr, orden.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &inicio, &proceso))
        return nullptr;
    CloseHandle(proceso.hThread);
    return proceso.hProcess;
}

DWORD esperar(HANDLE proceso) {
    WaitForSingleObject(proceso, 120'000);
    DWORD salida = 0;
    GetExitCodeProcess(proceso, &salida);
    CloseHandle(proceso);
    return salida;
}

TEST(RegistroWindows, two_processes_writing_at_once_rotate_by_the_real_size_and_lose_no_line) {
    prueba::CarpetaTemporal carpeta;
    auto ruta = carpeta.ruta() / L"launcher.log";
    constexpr int lineas = 2000;
    constexpr std::uint64_t tope = 64 << 10;
    HANDLE escritores[2];
    const wchar_t* etiquetas[2] = {L"a", L"b"};
    for (int i = 0; i < 2; ++i) {
        escritores[i] =
            arrancar(L"\"" ESCRITOR_REGISTRO L"\" \"" + ruta.wstring() + L"\" " +
                     std::to_wstring(tope) + L" " + etiquetas[i] + L" " + std::to_wstring(lineas));
        ASSERT_NE(escritores[i], nullptr) << GetLastError();
    }
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (
        !(fs::exists(ruta.wstring() + L".a.listo") && fs::exists(ruta.wstring() + L".b.listo")) &&
        std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ofstream(fs::path(ruta.wstring() + L".salida")).put('\n');
    for (HANDLE escritor : escritores) EXPECT_EQ(esperar(escritor), 0u);
    EXPECT_EQ(prueba::revisar_registro_compartido(leer(carpeta.ruta() / L"launcher.1.log"),
                                                  leer(ruta), {"a", "b"}, lineas, tope),
              "");
}

// Un visor que lo lee sin compartir el borrado: no se puede rotar. Nada se trunca, el archivo
// no pasa del doble del tope y la rotación llega en cuanto el visor lo suelta.
TEST(RegistroWindows, a_log_held_open_by_another_program_is_never_truncated) {
    prueba::CarpetaTemporal carpeta;
    auto ruta = carpeta.ruta() / L"launcher.log";
    constexpr std::uint64_t tope = 4096;
    ASSERT_TRUE(abrir_registro({.archivo = ruta, .tamano_maximo = tope}));
    registrar_info("before the viewer");
    HANDLE visor = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(visor, INVALID_HANDLE_VALUE) << GetLastError();
    for (int i = 0; i < 200; ++i)
        registrar_info("held line " + std::to_string(i) + std::string(40, '.'));
    auto retenido = leer(ruta);
    EXPECT_NE(retenido.find("before the viewer"), std::string::npos);
    EXPECT_NE(retenido.find("held line 0."), std::string::npos);
    EXPECT_GT(retenido.size(), tope);
    EXPECT_LE(retenido.size(), 2 * tope);
    EXPECT_FALSE(fs::exists(carpeta.ruta() / L"launcher.1.log"));
    CloseHandle(visor);
    registrar_info("after the viewer");
    abrir_registro({});
    EXPECT_EQ(leer(carpeta.ruta() / L"launcher.1.log"), retenido);
    EXPECT_NE(leer(ruta).find("after the viewer"), std::string::npos);

    // Retenido sin compartir la escritura: como sin registro.
    HANDLE exclusivo = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusivo, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_FALSE(abrir_registro({.archivo = ruta}));
    registrar_error("nobody reads this");
    CloseHandle(exclusivo);
    EXPECT_EQ(leer(ruta).find("nobody reads this"), std::string::npos);
}

// El minivolcado "MDMP" junto al registro y la línea que lo nombra, tras la caída de un proceso
// con %LOCALAPPDATA% en `local`.
void comprobar_volcado(const fs::path& local, DWORD salida, const std::string& linea_previa) {
    EXPECT_EQ(salida, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    auto logs = local / L"TavoKI" / L"logs";
    std::string volcado;
    for (const auto& entrada : fs::directory_iterator(logs))
        if (entrada.path().extension() == L".dmp") {
            volcado = entrada.path().filename().string();
            EXPECT_EQ(leer(entrada.path()).substr(0, 4), "MDMP");
        }
    ASSERT_FALSE(volcado.empty());
    auto registro = leer(logs / L"launcher.log");
    EXPECT_NE(registro.find(linea_previa), std::string::npos) << registro;
    EXPECT_NE(
        registro.find("crash: exception 0xC0000005, minidump " + volcado + " beside this log"),
        std::string::npos)
        << registro;
}

// El hijo hereda el entorno: su %LOCALAPPDATA% es `local`.
HANDLE arrancar_con_local(const fs::path& local, const std::wstring& orden) {
    std::wstring previo = _wgetenv(L"LOCALAPPDATA");
    SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str());
    HANDLE proceso = arrancar(orden);
    SetEnvironmentVariableW(L"LOCALAPPDATA", previo.c_str());
    return proceso;
}

TEST(RegistroWindows, a_crash_leaves_a_minidump_beside_the_log_and_a_line_naming_it) {
    prueba::CarpetaTemporal carpeta;
    HANDLE proceso = arrancar_con_local(carpeta.ruta(), L"\"" CAIDA_PRUEBA L"\"");
    ASSERT_NE(proceso, nullptr) << GetLastError();
    comprobar_volcado(carpeta.ruta(), esperar(proceso), "about to crash");
}

// tavoki-patch.exe no lleva nada para caerse adrede: la caída se le mete desde fuera, con un
// hilo que empieza en la dirección 0, mientras espera a un servidor que nunca contesta.
TEST(RegistroWindows, tavoki_patch_crashing_leaves_a_minidump_too) {
    WSADATA datos;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &datos), 0);
    SOCKET mudo = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int largo = sizeof direccion;
    ASSERT_EQ(bind(mudo, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion), 0);
    ASSERT_EQ(getsockname(mudo, reinterpret_cast<sockaddr*>(&direccion), &largo), 0);
    ASSERT_EQ(listen(mudo, 4), 0);

    prueba::CarpetaTemporal carpeta;
    auto base = L"https://127.0.0.1:" + std::to_wstring(ntohs(direccion.sin_port)) + L"/patch";
    HANDLE proceso =
        arrancar_con_local(carpeta.ruta(), L"\"" TAVOKI_PATCH_EXE L"\" check \"" +
                                               carpeta.ruta().wstring() + L"\" --server " + base);
    ASSERT_NE(proceso, nullptr) << GetLastError();
    auto registro = carpeta.ruta() / L"TavoKI" / L"logs" / L"launcher.log";
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (leer(registro).find(" started: ") == std::string::npos &&
           std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    HANDLE hilo = CreateRemoteThread(proceso, nullptr, 0, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(hilo, nullptr) << GetLastError();
    CloseHandle(hilo);
    comprobar_volcado(carpeta.ruta(), esperar(proceso), "tavoki-patch 0.1.0 started");
    closesocket(mudo);
    WSACleanup();
}

}  // namespace
}  // namespace tavoki
