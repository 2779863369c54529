l = [0, 0, 0]
c = 0
i = 0
def put(a, b):
    global c
    c = a + b
    l[1] = c
for _ in range({N}):
    for _ in range(1000):
        i = i + 1
        put(i, l[1])
print(",".join(str(x) for x in l))
