"""Un día de parche: muchos clientes a la vez detrás de la capa de caché mientras el operador
publica. Lo usan bench/dia-de-parche (las cifras) y tests/capa_cache (la convergencia)."""
