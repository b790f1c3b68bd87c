// Pruebas de la ventana de Windows bajo wine, vistas como las vería otro programa:
//   ventana_prueba marco [ms]                       crea la ventana del shell, la consulta con
//                                                   FindWindowW y la deja visible `ms` (captura)
//   ventana_prueba arranque <exe> <caja> <error> <respuesta>
//                                                   arranca un lanzador que no puede arrancar,
//                                                   lee su caja de mensaje, comprueba que tiene
//                                                   los botones de <respuesta> (ok, o si/no) y
//                                                   pulsa ese, y comprueba el estado 101 y su
//                                                   error estándar
// Cada comprobación fallida escribe una línea "FALLO: ..."; el estado es 0 si no hubo ninguna.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace {

using namespace tavoki;

// Shared by both modes; each ends by turning a nonzero count into exit status 1.
int fallos = 0;

// Keeps going after a failure so that later checks still run. endl flushes each line, so it is not
// lost if the program dies afterwards.
void comprobar(bool condicion, const std::string& que) {
    if (condicion) return;
    std::cout << "FALLO: " << que << std::endl;
    ++fallos;
}

// Runs this thread's message loop for a limited time. Without it, posted messages and repaints of
// the window would stay pending. The wait wakes on new input or after 20 ms, so the deadline is
// checked even when nothing arrives, and the loop does not spin. With 0 it returns at once.
void atender_mensajes(DWORD milisegundos) {
    DWORD fin = GetTickCount() + milisegundos;
    while (GetTickCount() < fin) {
        MSG mensaje;
        while (PeekMessageW(&mensaje, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&mensaje);
            DispatchMessageW(&mensaje);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Creates the frame in this same process and then inspects it through public window calls. The
// order matters: the hidden state is checked before ShowWindow, and the normal rectangles are
// measured before maximising because the restore check compares against them.
int probar_marco(DWORD espera) {
    fijar_escala_del_sistema();
    ConfiguracionVentana configuracion;
    configuracion.titulo = "Tavo KI";
    configuracion.ancho = 880;
    configuracion.alto = 560;
    auto creada = crear_marco(configuracion, nullptr);
    if (!creada) {
        std::cout << "FALLO: " << creada.error() << std::endl;
        return 1;
    }
    comprobar(!IsWindowVisible(*creada), "the window is created hidden");
    ShowWindow(*creada, SW_SHOWNORMAL);
    atender_mensajes(300);

    // Searches top-level windows by class alone, whatever their title, so the comparison with the
    // created handle confirms that the match is this one.
    HWND ventana = FindWindowW(L"TavoKI", nullptr);
    comprobar(ventana == *creada, "FindWindowW(\"TavoKI\") finds the window");
    if (!ventana) return 1;
    wchar_t clase[64] = {};
    GetClassNameW(ventana, clase, 64);
    comprobar(std::wstring(clase) == L"TavoKI",
              "class name TavoKI, got " + utf8_desde_utf16(clase));
    wchar_t titulo[64] = {};
    GetWindowTextW(ventana, titulo, 64);
    comprobar(std::wstring(titulo) == L"Tavo KI", "title Tavo KI, got " + utf8_desde_utf16(titulo));

    // Converts physical pixels to logical ones at 96 per inch. At 120 dpi, for example, a client
    // area of 1100x700 gives 1100 * 96 / 120 = 880 and 700 * 96 / 120 = 560. MulDiv rounds to the
    // nearest integer.
    UINT ppp = GetDpiForWindow(ventana);
    RECT interior;
    GetClientRect(ventana, &interior);
    int ancho = MulDiv(interior.right, 96, static_cast<int>(ppp));
    int alto = MulDiv(interior.bottom, 96, static_cast<int>(ppp));
    std::cout << "dpi=" << ppp << " interior=" << interior.right << "x" << interior.bottom
              << std::endl;
    comprobar(ancho == 880 && alto == 560, "client area 880x560 logical, got " +
                                               std::to_string(ancho) + "x" + std::to_string(alto));

    LONG estilo = GetWindowLongW(ventana, GWL_STYLE);
    comprobar(!(estilo & WS_THICKFRAME), "no resizable border (WS_THICKFRAME)");
    // WS_CAPTION combines two style bits, so it is compared with the whole mask; a plain nonzero
    // test would accept a window having just one of them.
    comprobar((estilo & WS_CAPTION) == WS_CAPTION && (estilo & WS_SYSMENU) &&
                  (estilo & WS_MINIMIZEBOX) && (estilo & WS_MAXIMIZEBOX),
              "title bar, system menu, minimise and maximise boxes");

    // Arrastrar el borde no cambia nada: el marco no ofrece zona de redimensión.
    RECT exterior;
    GetWindowRect(ventana, &exterior);
    // The right edge of a RECT is exclusive, so right - 1 is the last column inside the window,
    // taken at half its height. The hit test is asked directly, without moving the real pointer.
    POINT borde{exterior.right - 1, (exterior.top + exterior.bottom) / 2};
    LRESULT zona = SendMessageW(ventana, WM_NCHITTEST, 0, MAKELPARAM(borde.x, borde.y));
    comprobar(zona != HTRIGHT && zona != HTBOTTOMRIGHT, "the right edge is not a sizing border");

    RECT trabajo;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &trabajo, 0);
    // Compares the midpoints of both rectangles. Integer halving can lose half a pixel, hence the
    // tolerance of 1: edges 242 and 1123 give 682, while a work area from 0 to 1366 gives 683, off
    // by -1.
    int centro_x = (exterior.left + exterior.right) / 2 - (trabajo.left + trabajo.right) / 2;
    int centro_y = (exterior.top + exterior.bottom) / 2 - (trabajo.top + trabajo.bottom) / 2;
    comprobar(centro_x >= -1 && centro_x <= 1 && centro_y >= -1 && centro_y <= 1,
              "centred on the work area, off by " + std::to_string(centro_x) + "," +
                  std::to_string(centro_y));
    // Reads the icons registered with the window class, not ones set later on the window through
    // WM_SETICON.
    comprobar(GetClassLongPtrW(ventana, GCLP_HICON) != 0, "the class has the resource icon");
    comprobar(GetClassLongPtrW(ventana, GCLP_HICONSM) != 0, "the class has the small icon");

    // Maximizar agranda el interior; restaurar vuelve a 880 × 560 en el mismo sitio.
    SendMessageW(ventana, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // Lets the messages that follow the size change be handled before measuring.
    atender_mensajes(300);
    RECT maximizado;
    GetClientRect(ventana, &maximizado);
    comprobar(IsZoomed(ventana) && maximizado.right > interior.right &&
                  maximizado.bottom > interior.bottom,
              "maximising enlarges the client area, got " + std::to_string(maximizado.right) + "x" +
                  std::to_string(maximizado.bottom));
    SendMessageW(ventana, WM_SYSCOMMAND, SC_RESTORE, 0);
    atender_mensajes(300);
    RECT restaurado;
    GetClientRect(ventana, &restaurado);
    RECT restaurado_exterior;
    GetWindowRect(ventana, &restaurado_exterior);
    // The client rectangle starts at 0,0 and so proves only the size; the outer one, in screen
    // coordinates, proves that the position came back too.
    comprobar(!IsZoomed(ventana) && EqualRect(&restaurado, &interior) &&
                  EqualRect(&restaurado_exterior, &exterior),
              "restoring gives back the 880x560 window where it was");

    atender_mensajes(espera);
    DestroyWindow(ventana);
    return fallos == 0 ? 0 : 1;
}

// Travels through EnumWindows as its LPARAM: proceso is the filter, and the two handles are
// results that stay null until a match is seen.
struct Busqueda {
    DWORD proceso;
    HWND caja = nullptr;
    HWND ventana = nullptr;
};

// Returns TRUE even after a match, so a single pass can find both the box and the launcher window.
// If several windows match, the last one stays. #32770 is the system's dialog class, which message
// boxes use.
BOOL CALLBACK mirar_ventana(HWND ventana, LPARAM datos) {
    auto* busqueda = reinterpret_cast<Busqueda*>(datos);
    DWORD proceso = 0;
    GetWindowThreadProcessId(ventana, &proceso);
    if (proceso != busqueda->proceso) return TRUE;
    wchar_t clase[64] = {};
    GetClassNameW(ventana, clase, 64);
    // Wine crea también diálogos ocultos propios: la caja es la visible.
    if (std::wstring(clase) == L"#32770" && IsWindowVisible(ventana)) busqueda->caja = ventana;
    // Recorded even when hidden; the caller decides whether it was visible.
    if (std::wstring(clase) == L"TavoKI") busqueda->ventana = ventana;
    return TRUE;
}

bool boton_visible(HWND caja, int id) {
    HWND boton = GetDlgItem(caja, id);
    return boton && IsWindowVisible(boton);
}

// "ok": la caja sólo informa. "si"/"no": ofrece algo (Sí y No) y se contesta eso.
int probar_arranque(const std::wstring& programa, const std::string& en_caja,
                    const std::string& en_error, const std::string& respuesta) {
    // TRUE makes both pipe handles inheritable, which the child needs to write into its end.
    SECURITY_ATTRIBUTES heredable{sizeof(heredable), nullptr, TRUE};
    HANDLE lectura = nullptr;
    HANDLE escritura = nullptr;
    // Nothing is read until the child has ended, so its output has to fit in the pipe; 1 << 16
    // asks for 65536 bytes.
    CreatePipe(&lectura, &escritura, &heredable, 1 << 16);
    // CreateProcessW below passes on all inheritable handles, so the read end is taken out to keep
    // it in this process alone.
    SetHandleInformation(lectura, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // Both streams share one pipe, so anything printed to standard output before the error would
    // make the final starts_with check fail.
    inicio.hStdOutput = escritura;
    inicio.hStdError = escritura;
    PROCESS_INFORMATION proceso{};
    // CreateProcessW may write into the command line buffer, hence a modifiable string. The quotes
    // keep a path with spaces as a single argument.
    std::wstring linea = L"\"" + programa + L"\"";
    if (!CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &inicio, &proceso)) {
        std::cout << "FALLO: CreateProcessW " << GetLastError() << std::endl;
        return 1;
    }
    // The parent's copy of the write end must go once the child has its own; otherwise the pipe
    // would never report its end and the read loop below would hang.
    CloseHandle(escritura);

    Busqueda busqueda{proceso.dwProcessId};
    // Polls every 50 ms, up to 300 times, so about 15 seconds at most, and stops as soon as the
    // box is found.
    for (int intento = 0; intento < 300 && !busqueda.caja; ++intento) {
        Sleep(50);
        EnumWindows(mirar_ventana, reinterpret_cast<LPARAM>(&busqueda));
    }
    comprobar(busqueda.caja != nullptr, "a message box appears");
    if (busqueda.caja) {
        wchar_t titulo[64] = {};
        GetWindowTextW(busqueda.caja, titulo, 64);
        comprobar(std::wstring(titulo) == L"Tavo KI",
                  "the box is titled Tavo KI, got " + utf8_desde_utf16(titulo));
        wchar_t texto[4096] = {};
        GetDlgItemTextW(busqueda.caja, 0xFFFF, texto, 4096);
        std::string caja = utf8_desde_utf16(texto);
        std::cout << "caja: " << caja << std::endl;
        comprobar(caja.starts_with("Tavo KI could not start."),
                  "the box says the launcher did not start");
        comprobar(caja.find(en_caja) != std::string::npos, "the box names the cause: " + en_caja);
        // Sin ventana a la vista mientras se avisa del fallo.
        comprobar(!busqueda.ventana || !IsWindowVisible(busqueda.ventana),
                  "no launcher window is shown");
        bool pregunta = respuesta != "ok";
        // With "ok", pregunta is false: OK must be visible and Yes and No must not. With "si" or
        // "no" all three expectations are reversed.
        comprobar(boton_visible(busqueda.caja, IDOK) != pregunta &&
                      boton_visible(busqueda.caja, IDYES) == pregunta &&
                      boton_visible(busqueda.caja, IDNO) == pregunta,
                  pregunta ? "the box offers Yes and No" : "the box has only OK");
        int boton = respuesta == "si" ? IDYES : respuesta == "no" ? IDNO : IDOK;
        // Sends the dialog the notification that a click on the button would produce. It is
        // posted, so this program does not wait for the other process to handle it.
        PostMessageW(busqueda.caja, WM_COMMAND, MAKEWPARAM(boton, BN_CLICKED), 0);
    }
    bool termino = WaitForSingleObject(proceso.hProcess, 10000) == WAIT_OBJECT_0;
    comprobar(termino, "the launcher ends once the box is closed");
    // Also needed for the read below: a launcher left running would keep its write end open and
    // the loop would not finish.
    if (!termino) TerminateProcess(proceso.hProcess, 1);
    DWORD estado = 0;
    GetExitCodeProcess(proceso.hProcess, &estado);
    std::cout << "estado: " << estado << std::endl;
    comprobar(estado == 101, "exit status 101");

    std::string salida;
    char bloque[4096];
    DWORD leidos = 0;
    // Drains what is left in the pipe; ReadFile fails once it is empty and no write end remains
    // open, which ends the loop.
    while (ReadFile(lectura, bloque, sizeof(bloque), &leidos, nullptr) && leidos > 0) {
        salida.append(bloque, leidos);
    }
    std::cout << "error: " << salida;
    std::string esperado = "error al arrancar el launcher: " + en_error;
    comprobar(salida.starts_with(esperado), "standard error starts with '" + esperado + "'");
    return fallos == 0 ? 0 : 1;
}

}  // namespace

// Status 2 means wrong usage, apart from the 1 of a failed check. The mode arranque needs exactly
// its four arguments, which makes argc 6 with the program and the mode.
int wmain(int argc, wchar_t** argv) {
    std::wstring modo = argc > 1 ? argv[1] : L"";
    if (modo == L"marco") return probar_marco(argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 0);
    if (modo == L"arranque" && argc == 6) {
        return probar_arranque(argv[2], utf8_desde_utf16(argv[3]), utf8_desde_utf16(argv[4]),
                               utf8_desde_utf16(argv[5]));
    }
    std::cerr << "usage: ventana_prueba marco [ms] | arranque <exe> <in box> <in stderr> "
                 "ok|si|no\n";
    return 2;
}
