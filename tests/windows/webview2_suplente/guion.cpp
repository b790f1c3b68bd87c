// El guion de la página: un archivo JSON {"controlador": "0x…" (opcional: la creación del
// controlador falla con ese HRESULT), "pasos": [...]}. Los pasos corren en el hilo de la
// ventana (el shell exige ahí sus llamadas), desde una ventana de mensajes propia, en cuanto
// el primer documento está listo. Un hilo aparte lee y cierra las cajas de mensaje del
// proceso, que tienen su propio bucle modal.
#include <deque>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "suplente.hpp"

namespace suplente {

namespace {

constexpr UINT mensaje_diferido = WM_APP + 7;
constexpr UINT_PTR temporizador = 1;
constexpr ULONGLONG limite_paso_ms = 90'000;

json el_guion = json::object();
HWND ventana_propia = nullptr;
std::deque<std::function<void()>> pendientes;
std::size_t siguiente = 0;
ULONGLONG inicio_paso = 0;
bool ocupado = false;
bool empezado = false;
bool terminado = false;

const json* respuesta_con_id(const json& id) {
    for (const json& m : pagina().recibidos) {
        if (m.is_object() && m.contains("id") && m["id"] == id) return &m;
    }
    return nullptr;
}

// "$ok:N" en los argumentos es el valor de la respuesta a la llamada N (un plan, p. ej.).
json sustituir(const json& valor) {
    if (valor.is_string()) {
        const std::string& texto = valor.get_ref<const std::string&>();
        if (texto.starts_with("$ok:")) {
            const json* r = respuesta_con_id(json::parse(texto.substr(4)));
            return r && r->contains("ok") ? (*r)["ok"] : json(nullptr);
        }
        return valor;
    }
    json copia = valor;
    if (valor.is_structured()) {
        for (auto it = copia.begin(); it != copia.end(); ++it) *it = sustituir(*it);
    }
    return copia;
}

// true si el paso acabó; false si espera algo todavía.
bool ejecutar(const json& paso, ULONGLONG transcurrido) {
    const std::string tipo = paso.value("paso", "");
    auto texto = [&](const char* clave) { return utf16(paso.value(clave, "")); };
    if (tipo == "mensaje") {
        std::wstring origen = paso.contains("origen") ? texto("origen") : pagina().fuente;
        std::string cuerpo =
            paso.contains("json") ? sustituir(paso["json"]).dump() : paso.value("texto", "");
        enviar_mensaje(utf16(cuerpo), origen);
    } else if (tipo == "esperar") {
        if (paso.contains("id")) return respuesta_con_id(paso["id"]) != nullptr;
        return pagina().recibidos.size() >= paso.value("mensajes", 0u);
    } else if (tipo == "pausa") {
        return transcurrido >= paso.value("ms", 0u);
    } else if (tipo == "recurso") {
        pedir_recurso(texto("uri"));
    } else if (tipo == "navegar") {
        navegar(texto("uri"), paso.value("marco", false), false);
    } else if (tipo == "ventana_nueva") {
        pedir_ventana_nueva(texto("uri"));
    } else if (tipo == "tecla") {
        pulsar_tecla(paso.value("tecla", ""));
    } else if (tipo == "cerrar") {
        pedir_cierre();
    } else if (tipo == "proceso_fallido") {
        fallar_proceso(paso.value("tipo", 1));
    } else {
        fallar("unknown step in the scenario: " + paso.dump());
    }
    return true;
}

void correr_pasos() {
    // Un paso puede abrir un bucle modal (una caja del shell): dentro no corre otro.
    if (ocupado || !empezado || terminado) return;
    ocupado = true;
    const json& pasos = el_guion["pasos"];
    while (siguiente < pasos.size()) {
        ULONGLONG ahora = GetTickCount64();
        if (inicio_paso == 0) {
            inicio_paso = ahora;
            anotar({{"t", "paso"}, {"n", siguiente}, {"paso", pasos[siguiente]}});
        }
        if (!ejecutar(pasos[siguiente], ahora - inicio_paso)) {
            if (ahora - inicio_paso < limite_paso_ms) break;
            fallar("step " + std::to_string(siguiente) +
                   " never completed: " + pasos[siguiente].dump());
        }
        ++siguiente;
        inicio_paso = 0;
    }
    if (siguiente >= pasos.size()) {
        terminado = true;
        anotar({{"t", "fin_guion"}});
    }
    ocupado = false;
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == mensaje_diferido) {
        while (!pendientes.empty()) {
            auto tarea = std::move(pendientes.front());
            pendientes.pop_front();
            tarea();
        }
        return 0;
    }
    if (mensaje == WM_TIMER && w == temporizador) {
        correr_pasos();
        return 0;
    }
    return DefWindowProcW(ventana, mensaje, w, l);
}

BOOL CALLBACK mirar(HWND ventana, LPARAM datos) {
    auto* vistas = reinterpret_cast<std::set<HWND>*>(datos);
    DWORD proceso = 0;
    GetWindowThreadProcessId(ventana, &proceso);
    wchar_t clase[16] = {};
    GetClassNameW(ventana, clase, 16);
    if (proceso != GetCurrentProcessId() || std::wstring(clase) != L"#32770" ||
        !IsWindowVisible(ventana) || vistas->contains(ventana)) {
        return TRUE;
    }
    vistas->insert(ventana);
    wchar_t titulo[128] = {};
    GetWindowTextW(ventana, titulo, 128);
    wchar_t texto[4096] = {};
    GetDlgItemTextW(ventana, 0xFFFF, texto, 4096);
    // Con Sí/No se responde No: nada se abre fuera de la prueba.
    bool si_no = GetDlgItem(ventana, IDNO) != nullptr;
    anotar({{"t", "caja"}, {"titulo", utf8(titulo)}, {"texto", utf8(texto)}, {"si_no", si_no}});
    PostMessageW(ventana, WM_COMMAND, MAKEWPARAM(si_no ? IDNO : IDOK, BN_CLICKED), 0);
    return TRUE;
}

void vigilar_cajas() {
    std::set<HWND> vistas;
    for (;;) {
        EnumWindows(mirar, reinterpret_cast<LPARAM>(&vistas));
        Sleep(50);
    }
}

}  // namespace

void diferir(std::function<void()> tarea) {
    pendientes.push_back(std::move(tarea));
    PostMessageW(ventana_propia, mensaje_diferido, 0, 0);
}

void cargar_guion(const std::wstring& ruta) {
    std::ifstream archivo(ruta.c_str(), std::ios::binary);
    std::string texto((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
    el_guion = json::parse(texto, nullptr, false);
    if (!el_guion.is_object()) {
        fallar("the scenario file could not be read: " + utf8(ruta.c_str()));
        el_guion = json::object();
    }
    if (!el_guion.contains("pasos")) el_guion["pasos"] = json::array();
}

HRESULT fallo_controlador_del_guion() {
    if (!el_guion.contains("controlador")) return S_OK;
    return static_cast<HRESULT>(
        std::stoul(el_guion["controlador"].get<std::string>(), nullptr, 16));
}

void arrancar_guion() {
    WNDCLASSW clase{};
    clase.lpfnWndProc = procedimiento;
    clase.hInstance = GetModuleHandleW(nullptr);
    clase.lpszClassName = L"TavoKISuplente";
    RegisterClassW(&clase);
    ventana_propia = CreateWindowExW(0, clase.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, clase.hInstance, nullptr);
    SetTimer(ventana_propia, temporizador, 15, nullptr);
    std::thread(vigilar_cajas).detach();
}

void documento_listo() {
    empezado = true;
}

}  // namespace suplente
