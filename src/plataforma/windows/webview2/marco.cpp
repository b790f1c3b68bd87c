// La ventana Win32 del lanzador y su procedimiento.
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

namespace {

// Sin WS_THICKFRAME: el borde no cambia el tamaño. Minimizar, maximizar y cerrar, sí; al
// maximizar la vista sigue al interior (WM_SIZE).
constexpr DWORD estilo_ventana =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// El grupo de iconos 1 de res/tavoki.rc.
constexpr int recurso_icono = 1;

Escritorio* escritorio_de(HWND ventana) {
    return reinterpret_cast<Escritorio*>(GetWindowLongPtrW(ventana, GWLP_USERDATA));
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == WM_NCCREATE) {
        auto* creacion = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(ventana, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creacion->lpCreateParams));
        return DefWindowProcW(ventana, mensaje, w, l);
    }
    Escritorio* escritorio = escritorio_de(ventana);
    switch (mensaje) {
        case mensaje_tareas:
            if (escritorio) escritorio->aplicacion->ejecutar_tareas();
            return 0;
        case WM_SIZE:
            if (escritorio && escritorio->controlador) {
                RECT interior;
                GetClientRect(ventana, &interior);
                escritorio->controlador->put_Bounds(interior);
            }
            return 0;
        case WM_MOVE:
            // Las ventanas emergentes de la vista (listas desplegables) se colocan por ella.
            if (escritorio && escritorio->controlador) {
                escritorio->controlador->NotifyParentWindowPositionChanged();
            }
            return 0;
        case WM_SETFOCUS:
            if (escritorio && escritorio->controlador) {
                escritorio->controlador->MoveFocus(webview2::foco_programatico);
            }
            return 0;
        case WM_DESTROY:
            // Sin escritorio (se está destruyendo, o una prueba) no hay bucle que terminar: un
            // WM_QUIT aquí cerraría al momento la caja del fallo de arranque.
            if (escritorio) {
                escritorio->ventana = nullptr;
                escritorio->aplicacion->asociar_ventana(nullptr);
                escritorio->aplicacion->terminar(0);
            }
            return 0;
        default:
            return DefWindowProcW(ventana, mensaje, w, l);
    }
}

bool registrar_clase(HINSTANCE instancia) {
    static const bool registrada = [instancia] {
        WNDCLASSEXW clase{};
        clase.cbSize = sizeof(clase);
        clase.style = CS_HREDRAW | CS_VREDRAW;
        clase.lpfnWndProc = procedimiento;
        clase.hInstance = instancia;
        clase.hIcon = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(recurso_icono),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        clase.hIconSm = static_cast<HICON>(LoadImageW(
            instancia, MAKEINTRESOURCEW(recurso_icono), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
            GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        clase.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        clase.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        clase.lpszClassName = clase_ventana;
        return RegisterClassExW(&clase) != 0;
    }();
    return registrada;
}

}  // namespace

std::expected<HWND, std::string> crear_marco(const ConfiguracionVentana& configuracion,
                                             Escritorio* escritorio) {
    HINSTANCE instancia = GetModuleHandleW(nullptr);
    if (!registrar_clase(instancia)) {
        return std::unexpected("RegisterClassExW failed: " +
                               texto_hresult(HRESULT_FROM_WIN32(GetLastError())));
    }
    // Píxeles lógicos a la escala del sistema (el proceso es consciente de ella): el marco se
    // suma al interior, que queda exacto.
    UINT ppp = ppp_del_sistema();
    registrar_info("window scale " + std::to_string(ppp * 100 / 96) + "% (" + std::to_string(ppp) +
                   " dpi)");
    RECT marco{0, 0, MulDiv(configuracion.ancho, static_cast<int>(ppp), 96),
               MulDiv(configuracion.alto, static_cast<int>(ppp), 96)};
    ajustar_a_marco(marco, estilo_ventana, ppp);
    int ancho = marco.right - marco.left;
    int alto = marco.bottom - marco.top;

    RECT trabajo{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &trabajo, 0);
    int x = trabajo.left + ((trabajo.right - trabajo.left) - ancho) / 2;
    int y = trabajo.top + ((trabajo.bottom - trabajo.top) - alto) / 2;
    // Si no cabe, la barra de título queda a la vista.
    if (x < trabajo.left) x = trabajo.left;
    if (y < trabajo.top) y = trabajo.top;

    std::wstring titulo = utf16_desde_utf8(configuracion.titulo);
    HWND ventana = CreateWindowExW(0, clase_ventana, titulo.c_str(), estilo_ventana, x, y, ancho,
                                   alto, nullptr, nullptr, instancia, escritorio);
    if (!ventana) {
        return std::unexpected("CreateWindowExW failed: " +
                               texto_hresult(HRESULT_FROM_WIN32(GetLastError())));
    }
    return ventana;
}

}  // namespace tavoki
