#include "plataforma/archivo_registro.hpp"

#include <windows.h>

#include <cstdio>

#include "plataforma/minusculas.hpp"
#include "plataforma/windows/estado_windows.hpp"
#include "plataforma/windows/utf16.hpp"

namespace tavoki {

namespace {

HANDLE asa(std::intptr_t valor) {
    return reinterpret_cast<HANDLE>(valor);
}

std::intptr_t entero(HANDLE valor) {
    return reinterpret_cast<std::intptr_t>(valor);
}

// FILE_SHARE_DELETE: otro proceso puede rotarlo mientras este lo tiene abierto. Sin él, un
// segundo lanzador no podría renombrarlo nunca.
std::intptr_t abrir_para_anadir(const std::filesystem::path& ruta) {
    return entero(CreateFileW(ruta_larga(ruta).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Un nombre por registro, el mismo para todo proceso del usuario: FNV-1a de la ruta completa
// en minúsculas (las mayúsculas no distinguen archivos en Windows).
std::wstring nombre_mutex(const std::filesystem::path& ruta) {
    std::error_code error;
    auto completa = std::filesystem::absolute(ruta, error);
    auto texto = minusculas(utf8_desde_utf16((error ? ruta : completa).native()));
    std::uint64_t huella = 14695981039346656037ull;
    for (unsigned char c : texto) huella = (huella ^ c) * 1099511628211ull;
    wchar_t nombre[64];
    std::swprintf(nombre, 64, L"Local\\TavoKI-registro-%016llx",
                  static_cast<unsigned long long>(huella));
    return nombre;
}

}  // namespace

ArchivoRegistro::~ArchivoRegistro() {
    cerrar_archivo();
    if (cerrojo_ != -1) CloseHandle(asa(cerrojo_));
}

void ArchivoRegistro::cerrar_archivo() {
    if (archivo_ != -1) CloseHandle(asa(archivo_));
    archivo_ = -1;
}

bool ArchivoRegistro::abrir(const std::filesystem::path& ruta) {
    ruta_ = ruta;
    archivo_ = abrir_para_anadir(ruta);
    if (archivo_ == -1) return false;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nombre_mutex(ruta).c_str());
    cerrojo_ = mutex ? entero(mutex) : -1;
    return true;
}

void ArchivoRegistro::bloquear() {
    if (cerrojo_ == -1) return;
    // Abandonado: su dueño terminó a mitad de una línea, que ya no sigue.
    DWORD espera = WaitForSingleObject(asa(cerrojo_), 1000);
    bloqueado_ = espera == WAIT_OBJECT_0 || espera == WAIT_ABANDONED;
}

void ArchivoRegistro::desbloquear() {
    if (bloqueado_) ReleaseMutex(asa(cerrojo_));
    bloqueado_ = false;
}

std::optional<std::uint64_t> ArchivoRegistro::tamano_actual() {
    BY_HANDLE_FILE_INFORMATION propio{}, nombrado{};
    bool es_el_mismo = archivo_ != -1 && GetFileInformationByHandle(asa(archivo_), &propio) &&
                       informacion_archivo(ruta_, nombrado) == ERROR_SUCCESS &&
                       propio.dwVolumeSerialNumber == nombrado.dwVolumeSerialNumber &&
                       propio.nFileIndexHigh == nombrado.nFileIndexHigh &&
                       propio.nFileIndexLow == nombrado.nFileIndexLow;
    if (!es_el_mismo) {
        cerrar_archivo();
        archivo_ = abrir_para_anadir(ruta_);
        if (archivo_ == -1 || !GetFileInformationByHandle(asa(archivo_), &nombrado))
            return std::nullopt;
    }
    return estado_desde_informacion(nombrado).tamano;
}

bool ArchivoRegistro::rotar(const std::filesystem::path& anterior) {
    if (!MoveFileExW(ruta_larga(ruta_).c_str(), ruta_larga(anterior).c_str(),
                     MOVEFILE_REPLACE_EXISTING))
        return false;
    cerrar_archivo();
    archivo_ = abrir_para_anadir(ruta_);
    return archivo_ != -1;
}

bool ArchivoRegistro::escribir(std::string_view linea) {
    if (archivo_ == -1) return false;
    // Con sólo FILE_APPEND_DATA cada escritura va entera al final, aunque otro escriba a la vez.
    DWORD escritos = 0;
    return WriteFile(asa(archivo_), linea.data(), static_cast<DWORD>(linea.size()), &escritos,
                     nullptr) &&
           escritos == linea.size();
}

}  // namespace tavoki
