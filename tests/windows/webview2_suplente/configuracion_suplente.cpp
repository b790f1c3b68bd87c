// Los ajustes de fábrica del lanzador, tal cual, con el host y la raíz del servidor de prueba
// (definidos en CMakeLists.txt): estos objetos reemplazan a los de la biblioteca al enlazar.
#include "lanzador/configuracion.cpp"
