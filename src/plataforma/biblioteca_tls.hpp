#pragma once
// La biblioteca de TLS que usa libcurl, preparada antes de iniciar libcurl.
namespace tavoki {

// En POSIX, OpenSSL sin su limpieza al salir: deshacer todo su estado cuesta milisegundos en
// cada orden de tavoki-patch, y el sistema recupera la memoria del proceso igualmente. En
// Windows nada: libcurl usa Schannel, la del sistema.
void preparar_biblioteca_tls();

}  // namespace tavoki
