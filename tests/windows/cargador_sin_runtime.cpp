// Hace de WebView2Loader.dll en una máquina sin el runtime de WebView2, sólo para las pruebas:
// el cargador real responde así, al momento, cuando no encuentra ningún runtime instalado.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(LPCWSTR, LPCWSTR, void*, void*) {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
