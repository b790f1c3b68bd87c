// Recorre las páginas de un instalador o desinstalador de NSIS como lo haría quien lo usa, y
// escribe lo que ve (una línea JSON por página y por caja de mensaje):
//   paginas_instalador [--desmarcar TEXTO] PROGRAMA [ARGUMENTOS...]
// En cada página pulsa el botón por omisión (Next, Install, Uninstall, Finish, Close) cuando
// está activo y la página lleva un rato quieta; con --desmarcar, antes quita la marca de la
// casilla con ese texto. Una caja de mensaje se lee y se acepta con su primer botón. Acaba
// con el programa: la última línea es {"fin": estado}.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plataforma/windows/utf16.hpp"

namespace {

using tavoki::utf8_desde_utf16;

std::string json(const std::wstring& texto) {
    std::string salida = "\"";
    for (char c : utf8_desde_utf16(texto)) {
        if (c == '"' || c == '\\') {
            salida += '\\';
            salida += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            salida += escape;
        } else {
            salida += c;
        }
    }
    return salida + "\"";
}

std::wstring texto_de(HWND ventana) {
    std::wstring texto(static_cast<std::size_t>(GetWindowTextLengthW(ventana)) + 1, L'\0');
    texto.resize(static_cast<std::size_t>(
        GetWindowTextW(ventana, texto.data(), static_cast<int>(texto.size()))));
    return texto;
}

std::wstring clase_de(HWND ventana) {
    wchar_t clase[64] = {};
    GetClassNameW(ventana, clase, 64);
    return clase;
}

// Los textos visibles de todas las ventanas hijas, en orden.
std::vector<std::wstring> textos(HWND ventana) {
    std::vector<std::wstring> salida;
    EnumChildWindows(
        ventana,
        [](HWND hija, LPARAM datos) -> BOOL {
            if (!IsWindowVisible(hija)) return TRUE;
            auto texto = texto_de(hija);
            if (!texto.empty())
                reinterpret_cast<std::vector<std::wstring>*>(datos)->push_back(texto);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&salida));
    return salida;
}

HWND hija_con_texto(HWND ventana, const std::wstring& buscado) {
    struct Busqueda {
        const std::wstring* texto;
        HWND hallada = nullptr;
    } busqueda{&buscado};
    EnumChildWindows(
        ventana,
        [](HWND hija, LPARAM datos) -> BOOL {
            auto* b = reinterpret_cast<Busqueda*>(datos);
            if (texto_de(hija) != *b->texto) return TRUE;
            b->hallada = hija;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&busqueda));
    return busqueda.hallada;
}

// La ventana de diálogo visible del proceso: la caja de mensaje si hay una, si no la principal.
HWND ventana_del_proceso(DWORD proceso) {
    struct Busqueda {
        DWORD proceso;
        HWND principal = nullptr;
        HWND caja = nullptr;
    } busqueda{proceso};
    EnumWindows(
        [](HWND ventana, LPARAM datos) -> BOOL {
            auto* b = reinterpret_cast<Busqueda*>(datos);
            DWORD dueno = 0;
            GetWindowThreadProcessId(ventana, &dueno);
            if (dueno != b->proceso || !IsWindowVisible(ventana) || clase_de(ventana) != L"#32770")
                return TRUE;
            // Las cajas de MessageBox llevan su texto en un estático de id 0xFFFF.
            if (GetDlgItem(ventana, 0xFFFF))
                b->caja = ventana;
            else
                b->principal = ventana;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&busqueda));
    return busqueda.caja ? busqueda.caja : busqueda.principal;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int i = 1;
    std::wstring desmarcar;
    if (argc > 3 && std::wstring(argv[1]) == L"--desmarcar") {
        desmarcar = argv[2];
        i = 3;
    }
    if (i >= argc) {
        std::fputs("usage: paginas_instalador [--desmarcar TEXT] PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    // La línea de órdenes tal cual: NSIS lee "/D=" y "_?=" sin comillas, aunque lleven espacios.
    std::wstring linea = L"\"" + std::wstring(argv[i]) + L"\"";
    for (int j = i + 1; j < argc; ++j) linea += L" " + std::wstring(argv[j]);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION proceso{};
    if (!CreateProcessW(nullptr, linea.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &inicio, &proceso)) {
        std::printf("{\"error\": \"CreateProcess failed: %lu\"}\n", GetLastError());
        return 1;
    }
    std::vector<std::wstring> ultimos;
    HWND ultima = nullptr;
    DWORD quieta_desde = GetTickCount();
    DWORD limite = GetTickCount() + 120000;
    while (WaitForSingleObject(proceso.hProcess, 100) == WAIT_TIMEOUT) {
        if (GetTickCount() > limite) {
            std::puts("{\"error\": \"still running after 120 s\"}");
            TerminateProcess(proceso.hProcess, 99);
            return 1;
        }
        HWND ventana = ventana_del_proceso(proceso.dwProcessId);
        if (!ventana) continue;
        auto vistos = textos(ventana);
        if (ventana != ultima || vistos != ultimos) {
            ultima = ventana;
            ultimos = vistos;
            quieta_desde = GetTickCount();
            continue;
        }
        HWND boton = GetDlgItem(ventana, IDOK);
        bool caja = GetDlgItem(ventana, 0xFFFF) != nullptr;
        if (caja && !boton) boton = FindWindowExW(ventana, nullptr, L"Button", nullptr);
        if (GetTickCount() - quieta_desde < 700 || !boton || !IsWindowEnabled(boton)) continue;

        std::string linea_json = std::string("{\"") + (caja ? "caja" : "pagina") + "\": [";
        for (std::size_t k = 0; k < vistos.size(); ++k)
            linea_json += (k ? ", " : "") + json(vistos[k]);
        std::printf("%s]}\n", linea_json.c_str());
        std::fflush(stdout);
        if (!desmarcar.empty()) {
            if (HWND casilla = hija_con_texto(ventana, desmarcar);
                casilla && SendMessageW(casilla, BM_GETCHECK, 0, 0) == BST_CHECKED)
                SendMessageW(casilla, BM_CLICK, 0, 0);
        }
        // Sin esperar: la página siguiente de nsDialogs corre su propio bucle dentro del clic.
        PostMessageW(boton, BM_CLICK, 0, 0);
        ultimos.clear();
        quieta_desde = GetTickCount();
    }
    DWORD estado = 0;
    GetExitCodeProcess(proceso.hProcess, &estado);
    std::printf("{\"fin\": %lu}\n", estado);
    return 0;
}
