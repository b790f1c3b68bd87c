// WebView2Loader.dll de prueba: la única exportación que usa el shell. El registro y el guion
// vienen de TAVOKI_SUPLENTE_REGISTRO y TAVOKI_SUPLENTE_GUION.
#include "suplente.hpp"

namespace {

using namespace suplente;

std::wstring variable(const wchar_t* nombre) {
    wchar_t valor[2048] = {};
    DWORD largo = GetEnvironmentVariableW(nombre, valor, 2048);
    return largo > 0 && largo < 2048 ? std::wstring(valor, largo) : std::wstring();
}

json texto_o_nulo(LPCWSTR texto) {
    return texto ? json(utf8(texto)) : json(nullptr);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(LPCWSTR carpeta_navegador, LPCWSTR carpeta_datos,
                                             IUnknown* opciones, IUnknown* manejador) {
    abrir_registro(variable(L"TAVOKI_SUPLENTE_REGISTRO"));
    anotar({{"t", "llamada"},
            {"m", "CreateCoreWebView2EnvironmentWithOptions"},
            {"carpeta_navegador", texto_o_nulo(carpeta_navegador)},
            {"carpeta_datos", texto_o_nulo(carpeta_datos)},
            {"opciones", opciones != nullptr},
            {"hilo", GetCurrentThreadId()}});
    cargar_guion(variable(L"TAVOKI_SUPLENTE_GUION"));
    static Manejadores creado{
        "CreateCoreWebView2EnvironmentCompleted", guid("4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"), {}};
    std::int64_t ficha = 0;
    if (FAILED(agregar(creado, manejador, &ficha))) return E_POINTER;
    arrancar_guion();
    Objeto* entorno_ = crear_entorno(fallo_controlador_del_guion());
    // Como el runtime: la respuesta llega después, por el bucle de mensajes de este hilo.
    diferir([entorno_] {
        invocar(creado, reinterpret_cast<void*>(static_cast<std::intptr_t>(S_OK)), entorno_);
        soltar(entorno_);
    });
    return S_OK;
}
