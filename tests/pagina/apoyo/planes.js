// Registros de ejemplo tal como los envía el lado nativo.
"use strict";

function archivo(path, size) {
  return { path, sha256: "ab".repeat(32), size };
}

// 5321 archivos al día; 2297807503 bytes se leen 2.14 GB.
const PLAN_AL_DIA = {
  al_dia: 5321,
  nuevos: 0,
  distintos: 0,
  bytes: 0,
  publicado: "2024-03-05T13:07:00Z",
  total_archivos: 5321,
  total_bytes: 2297807503,
  pendientes: [],
  sobrantes: ["data/viejo.pak"],
};

// Un archivo nuevo y dos distintos; 15309209 bytes se leen 14.6 MB.
const PLAN_PENDIENTE = {
  al_dia: 5318,
  nuevos: 1,
  distintos: 2,
  bytes: 15309209,
  publicado: "2024-03-05T13:07:00Z",
  total_archivos: 5321,
  total_bytes: 2297807503,
  pendientes: [
    archivo("data/textures/pack.dat", 10066329),
    archivo("System/engine.dll", 4194304),
    archivo("SystemEN/strings.ini", 1048576),
  ],
  sobrantes: [],
};

function plan(nuevos, distintos, bytes) {
  const pendientes = [];
  for (let i = 0; i < nuevos + distintos; i++) pendientes.push(archivo(`data/a${i}.dat`, 1));
  return { ...PLAN_PENDIENTE, nuevos, distintos, bytes, pendientes, al_dia: 5321 - pendientes.length };
}

function fallidos(n) {
  const lista = [];
  for (let i = 1; i <= n; i++) lista.push([`data/maps/zona${i}.map`, "the server replied 404 Not Found"]);
  return lista;
}

module.exports = { PLAN_AL_DIA, PLAN_PENDIENTE, plan, fallidos };
