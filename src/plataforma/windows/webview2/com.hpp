#pragma once
// Lo mínimo de COM que usa el shell: un puntero que suelta su referencia y los manejadores de
// WebView2 como objetos propios (IUnknown + Invoke) que llaman a una función de C++.
#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace tavoki {

// Dueño de una referencia COM: Release al destruirse.
template <typename T>
class Com {
  public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { soltar(); }

    T* get() const { return puntero_; }
    T* operator->() const { return puntero_; }
    explicit operator bool() const { return puntero_ != nullptr; }
    // Para los parámetros de salida: suelta lo que tuviera antes.
    T** salida() {
        soltar();
        return &puntero_;
    }
    // Toma una referencia nueva de un puntero prestado.
    void compartir(T* puntero) {
        if (puntero) puntero->AddRef();
        soltar();
        puntero_ = puntero;
    }
    void soltar() {
        if (puntero_) std::exchange(puntero_, nullptr)->Release();
    }

  private:
    T* puntero_ = nullptr;
};

template <typename Interfaz, typename Metodo = decltype(&Interfaz::Invoke)>
class Manejador;

// Un manejador de WebView2: el runtime le suma y resta referencias y lo llama en el hilo de
// la ventana. Nace con una referencia, que devuelve quien lo crea tras registrarlo.
template <typename Interfaz, typename... Argumentos>
class Manejador<Interfaz, HRESULT (Interfaz::*)(Argumentos...)> final : public Interfaz {
  public:
    Manejador(const GUID& iid, std::function<HRESULT(Argumentos...)> funcion)
        : iid_(iid), funcion_(std::move(funcion)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID pedido, void** objeto) override {
        if (!objeto) return E_POINTER;
        if (IsEqualIID(pedido, IID_IUnknown) || IsEqualIID(pedido, iid_)) {
            *objeto = static_cast<Interfaz*>(this);
            AddRef();
            return S_OK;
        }
        *objeto = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG quedan = --referencias_;
        if (quedan == 0) delete this;
        return quedan;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Argumentos... argumentos) override {
        return funcion_(argumentos...);
    }

  private:
    GUID iid_;
    std::function<HRESULT(Argumentos...)> funcion_;
    std::atomic<ULONG> referencias_{1};
};

// Crea el manejador ya dentro de un Com<>, que suelta la referencia inicial.
template <typename Interfaz, typename Funcion>
void crear_manejador(Com<Interfaz>& destino, const GUID& iid, Funcion funcion) {
    *destino.salida() = new Manejador<Interfaz>(iid, std::move(funcion));
}

}  // namespace tavoki
