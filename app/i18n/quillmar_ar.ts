<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="fr">
<context>
    <name>quillmar</name>
    <message>
        <source>Tableau de bord</source>
        <translation>لوحة القيادة</translation>
    </message>
    <message>
        <source>Réservations</source>
        <translation>الحجوزات</translation>
    </message>
    <message>
        <source>Contrats</source>
        <translation>العقود</translation>
    </message>
    <message>
        <source>Voitures</source>
        <translation>السيارات</translation>
    </message>
    <message>
        <source>Clients</source>
        <translation>الزبناء</translation>
    </message>
    <message>
        <source>Caisse</source>
        <translation>الصندوق</translation>
    </message>
    <message>
        <source>Dépenses</source>
        <translation>المصاريف</translation>
    </message>
    <message>
        <source>Factures</source>
        <translation>الفواتير</translation>
    </message>
    <message>
        <source>Synchronisation</source>
        <translation>المزامنة</translation>
    </message>
    <message>
        <source>Mon agence</source>
        <translation>وكالتي</translation>
    </message>
    <message>
        <source>Administrateur</source>
        <translation>المسؤول</translation>
    </message>
    <message>
        <source>Se déconnecter</source>
        <translation>تسجيل الخروج</translation>
    </message>
    <message>
        <source>Se déconnecter ?</source>
        <translation>تسجيل الخروج؟</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Fermer</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Enregistrer</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Actualiser</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>الإجراءات</translation>
    </message>
    <message>
        <source>Modifier</source>
        <translation>تعديل</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Réessayer</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>Plus tard</source>
        <translation>لاحقًا</translation>
    </message>
    <message>
        <source>Obligatoire</source>
        <translation>إجباري</translation>
    </message>
    <message>
        <source>Rechercher…</source>
        <translation>بحث…</translation>
    </message>
    <message>
        <source>Aucun résultat</source>
        <translation>لا توجد نتائج</translation>
    </message>
    <message>
        <source>Essayez un autre mot.</source>
        <translation>جرّب كلمة أخرى.</translation>
    </message>
    <message>
        <source>En ligne</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Hors ligne</source>
        <translation>غير متصل</translation>
    </message>
    <message>
        <source>À jour</source>
        <translation>محدَّث</translation>
    </message>
    <message>
        <source>En attente</source>
        <translation>في الانتظار</translation>
    </message>
    <message>
        <source>Synchronisation…</source>
        <translation>جارٍ المزامنة…</translation>
    </message>
    <message>
        <source>Exporter</source>
        <translation>تصدير</translation>
    </message>
    <message>
        <source>Confirmer</source>
        <translation>تأكيد</translation>
    </message>
    <message>
        <source>Choisir</source>
        <translation>اختيار</translation>
    </message>
    <message>
        <source>Oui</source>
        <translation>نعم</translation>
    </message>
    <message>
        <source>Non</source>
        <translation>لا</translation>
    </message>
    <message>
        <source>Hors ligne : vous voyez la dernière copie de vos données. Tout se met à jour au retour de la connexion.</source>
        <translation>غير متصل: أنت ترى آخر نسخة من بياناتك. يتم تحديث كل شيء عند عودة الاتصال.</translation>
    </message>
    <message>
        <source>Les données de l'agence enregistrées sur cet ordinateur seront effacées. Vous pourrez vous reconnecter avec Internet.</source>
        <translation>سيتم مسح بيانات الوكالة المحفوظة على هذا الحاسوب. يمكنك تسجيل الدخول من جديد عبر الإنترنت.</translation>
    </message>
    <message>
        <source>Connexion</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message>
        <source>Se connecter</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>البريد الإلكتروني</translation>
    </message>
    <message>
        <source>Mot de passe</source>
        <translation>كلمة المرور</translation>
    </message>
    <message>
        <source>Saisissez votre email et votre mot de passe.</source>
        <translation>أدخل بريدك الإلكتروني وكلمة المرور.</translation>
    </message>
    <message>
        <source>Connexion à Internet requise pour la première connexion sur cet ordinateur.</source>
        <translation>يلزم الاتصال بالإنترنت لأول تسجيل دخول على هذا الحاسوب.</translation>
    </message>
    <message>
        <source>Votre agence,
même sans Internet.</source>
        <translation>وكالتك،
حتى بدون إنترنت.</translation>
    </message>
    <message>
        <source>Réservations, contrats, voitures et clients sur votre ordinateur. Tout reste consultable hors ligne et se met à jour dès que la connexion revient.</source>
        <translation>الحجوزات والعقود والسيارات والزبناء على حاسوبك. كل شيء يبقى متاحًا للاطلاع دون اتصال ويتم تحديثه فور عودة الاتصال.</translation>
    </message>
    <message>
        <source>Fonctionne en ligne et hors ligne</source>
        <translation>يعمل متصلًا وغير متصل</translation>
    </message>
    <message>
        <source>Données chiffrées sur ce PC</source>
        <translation>بيانات مشفرة على هذا الحاسوب</translation>
    </message>
    <message>
        <source>Départs aujourd'hui</source>
        <translation>انطلاقات اليوم</translation>
    </message>
    <message>
        <source>Retours aujourd'hui</source>
        <translation>إرجاعات اليوم</translation>
    </message>
    <message>
        <source>Réservations en attente</source>
        <translation>حجوزات في الانتظار</translation>
    </message>
    <message>
        <source>Solde de la caisse</source>
        <translation>رصيد الصندوق</translation>
    </message>
    <message>
        <source>Voitures disponibles</source>
        <translation>السيارات المتاحة</translation>
    </message>
    <message>
        <source>Voitures louées</source>
        <translation>السيارات المكتراة</translation>
    </message>
    <message>
        <source>En maintenance</source>
        <translation>في الصيانة</translation>
    </message>
    <message>
        <source>Chiffre du mois</source>
        <translation>رقم معاملات الشهر</translation>
    </message>
    <message>
        <source>Documents à renouveler</source>
        <translation>وثائق يجب تجديدها</translation>
    </message>
    <message>
        <source>Tous les documents des voitures sont à jour.</source>
        <translation>جميع وثائق السيارات محدَّثة.</translation>
    </message>
    <message>
        <source>Données hors ligne</source>
        <translation>بيانات غير متصلة</translation>
    </message>
    <message>
        <source>Pas encore de copie hors ligne</source>
        <translation>لا توجد بعد نسخة دون اتصال</translation>
    </message>
    <message>
        <source>Connectez-vous à Internet une première fois pour enregistrer vos données.</source>
        <translation>اتصل بالإنترنت مرة أولى لحفظ بياناتك.</translation>
    </message>
    <message>
        <source>Connectez-vous à Internet une première fois pour enregistrer ces données.</source>
        <translation>اتصل بالإنترنت مرة أولى لحفظ هذه البيانات.</translation>
    </message>
    <message>
        <source>Chargement impossible</source>
        <translation>تعذّر التحميل</translation>
    </message>
    <message>
        <source>Voiture</source>
        <translation>السيارة</translation>
    </message>
    <message>
        <source>Marque</source>
        <translation>العلامة</translation>
    </message>
    <message>
        <source>Modèle</source>
        <translation>الطراز</translation>
    </message>
    <message>
        <source>Immatriculation</source>
        <translation>رقم التسجيل</translation>
    </message>
    <message>
        <source>Prix / jour</source>
        <translation>الثمن / اليوم</translation>
    </message>
    <message>
        <source>Prix/jour</source>
        <translation>الثمن/اليوم</translation>
    </message>
    <message>
        <source>Assurance</source>
        <translation>التأمين</translation>
    </message>
    <message>
        <source>État</source>
        <translation>الحالة</translation>
    </message>
    <message>
        <source>Statut</source>
        <translation>الوضعية</translation>
    </message>
    <message>
        <source>Client</source>
        <translation>الزبون</translation>
    </message>
    <message>
        <source>Locataire</source>
        <translation>المكتري</translation>
    </message>
    <message>
        <source>Téléphone</source>
        <translation>الهاتف</translation>
    </message>
    <message>
        <source>CIN / Passeport</source>
        <translation>البطاقة الوطنية / جواز السفر</translation>
    </message>
    <message>
        <source>Permis</source>
        <translation>رخصة السياقة</translation>
    </message>
    <message>
        <source>N° contrat</source>
        <translation>رقم العقد</translation>
    </message>
    <message>
        <source>Observation</source>
        <translation>ملاحظة</translation>
    </message>
    <message>
        <source>Durée</source>
        <translation>المدة</translation>
    </message>
    <message>
        <source>Départ</source>
        <translation>الانطلاق</translation>
    </message>
    <message>
        <source>Retour</source>
        <translation>الإرجاع</translation>
    </message>
    <message>
        <source>Avance</source>
        <translation>التسبيق</translation>
    </message>
    <message>
        <source>Reste</source>
        <translation>الباقي</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>المجموع</translation>
    </message>
    <message>
        <source>Heure</source>
        <translation>الساعة</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>التاريخ</translation>
    </message>
    <message>
        <source>Du</source>
        <translation>من</translation>
    </message>
    <message>
        <source>Au</source>
        <translation>إلى</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>طريقة الأداء</translation>
    </message>
    <message>
        <source>Montant</source>
        <translation>المبلغ</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>الوصف</translation>
    </message>
    <message>
        <source>Catégorie</source>
        <translation>الفئة</translation>
    </message>
    <message>
        <source>Numéro</source>
        <translation>الرقم</translation>
    </message>
    <message>
        <source>Total TTC</source>
        <translation>المجموع شامل الرسوم</translation>
    </message>
    <message>
        <source>Facture</source>
        <translation>الفاتورة</translation>
    </message>
    <message>
        <source>Payé</source>
        <translation>المدفوع</translation>
    </message>
    <message>
        <source>Entrées</source>
        <translation>المداخيل</translation>
    </message>
    <message>
        <source>Sorties</source>
        <translation>المصروفات</translation>
    </message>
    <message>
        <source>Solde</source>
        <translation>الرصيد</translation>
    </message>
    <message>
        <source>Total de la période</source>
        <translation>مجموع الفترة</translation>
    </message>
    <message>
        <source>Encaissé (avances)</source>
        <translation>المحصَّل (التسبيقات)</translation>
    </message>
    <message>
        <source>Reste à encaisser</source>
        <translation>الباقي للتحصيل</translation>
    </message>
    <message>
        <source>Année</source>
        <translation>السنة</translation>
    </message>
    <message>
        <source>Mois</source>
        <translation>الشهر</translation>
    </message>
    <message>
        <source>Toutes</source>
        <translation>الكل</translation>
    </message>
    <message>
        <source>Tous</source>
        <translation>الكل</translation>
    </message>
    <message>
        <source>Janvier</source>
        <translation>يناير</translation>
    </message>
    <message>
        <source>Juillet</source>
        <translation>يوليوز</translation>
    </message>
    <message>
        <source>Disponible</source>
        <translation>متاحة</translation>
    </message>
    <message>
        <source>Louée</source>
        <translation>مكتراة</translation>
    </message>
    <message>
        <source>Maintenance</source>
        <translation>صيانة</translation>
    </message>
    <message>
        <source>Confirmée</source>
        <translation>مؤكدة</translation>
    </message>
    <message>
        <source>En cours</source>
        <translation>جارية</translation>
    </message>
    <message>
        <source>Annulée</source>
        <translation>ملغاة</translation>
    </message>
    <message>
        <source>Terminée</source>
        <translation>منتهية</translation>
    </message>
    <message>
        <source>En retard</source>
        <translation>متأخرة</translation>
    </message>
    <message>
        <source>Liste noire</source>
        <translation>اللائحة السوداء</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>حسنًا</translation>
    </message>
    <message>
        <source>Payée</source>
        <translation>مدفوعة</translation>
    </message>
    <message>
        <source>Non payée</source>
        <translation>غير مدفوعة</translation>
    </message>
    <message>
        <source>Partielle</source>
        <translation>جزئية</translation>
    </message>
    <message>
        <source>Aucune voiture pour l'instant</source>
        <translation>لا توجد سيارات حاليًا</translation>
    </message>
    <message>
        <source>Aucun client pour le moment</source>
        <translation>لا يوجد زبناء حاليًا</translation>
    </message>
    <message>
        <source>Aucun contrat</source>
        <translation>لا توجد عقود</translation>
    </message>
    <message>
        <source>Aucune réservation</source>
        <translation>لا توجد حجوزات</translation>
    </message>
    <message>
        <source>Demandes en ligne</source>
        <translation>الطلبات عبر الإنترنت</translation>
    </message>
    <message>
        <source>Gestion</source>
        <translation>التسيير</translation>
    </message>
    <message>
        <source>Aucune demande de réservation en ligne</source>
        <translation>لا توجد طلبات حجز عبر الإنترنت</translation>
    </message>
    <message>
        <source>Accepter la demande ?</source>
        <translation>قبول الطلب؟</translation>
    </message>
    <message>
        <source>Refuser la demande ?</source>
        <translation>رفض الطلب؟</translation>
    </message>
    <message>
        <source>Nouvelle</source>
        <translation>جديد</translation>
    </message>
    <message>
        <source>Acceptée</source>
        <translation>مقبول</translation>
    </message>
    <message>
        <source>Refusée</source>
        <translation>مرفوض</translation>
    </message>
    <message>
        <source>En attente d'envoi</source>
        <translation>في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Demande acceptée — {0}</source>
        <translation>تم قبول الطلب — {0}</translation>
    </message>
    <message>
        <source>Demande refusée — {0}</source>
        <translation>تم رفض الطلب — {0}</translation>
    </message>
    <message>
        <source>Salaires</source>
        <translation>الأجور</translation>
    </message>
    <message>
        <source>Stock</source>
        <translation>المخزون</translation>
    </message>
    <message>
        <source>Avis clients</source>
        <translation>آراء الزبناء</translation>
    </message>
    <message>
        <source>Restituer la caution</source>
        <translation>إرجاع الضمانة</translation>
    </message>
    <message>
        <source>Montant restitué (DH)</source>
        <translation>المبلغ المُرجَع (درهم)</translation>
    </message>
    <message>
        <source>Mode de remboursement</source>
        <translation>طريقة الإرجاع</translation>
    </message>
    <message>
        <source>Caution rendue {0} DH — {1}</source>
        <translation>إرجاع الضمانة {0} درهم — {1}</translation>
    </message>
    <message>
        <source>Restitution enregistrée (la caisse est mise à jour).</source>
        <translation>تم تسجيل الإرجاع (تم تحديث الصندوق).</translation>
    </message>
    <message>
        <source>Notes du contrat</source>
        <translation>ملاحظات العقد</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>ملاحظات</translation>
    </message>
    <message>
        <source>Notes — {0}</source>
        <translation>ملاحظات — {0}</translation>
    </message>
    <message>
        <source>Changer de voiture</source>
        <translation>تغيير السيارة</translation>
    </message>
    <message>
        <source>Nouvelle voiture</source>
        <translation>سيارة جديدة</translation>
    </message>
    <message>
        <source>Aucune voiture disponible pour le remplacement.</source>
        <translation>لا توجد سيارة متاحة للتعويض.</translation>
    </message>
    <message>
        <source>Changement de voiture — {0}</source>
        <translation>تغيير السيارة — {0}</translation>
    </message>
    <message>
        <source>Ajouter à la liste noire</source>
        <translation>إضافة إلى اللائحة السوداء</translation>
    </message>
    <message>
        <source>Retirer de la liste noire ?</source>
        <translation>إزالة من اللائحة السوداء؟</translation>
    </message>
    <message>
        <source>Retirer de la liste noire</source>
        <translation>إزالة من اللائحة السوداء</translation>
    </message>
    <message>
        <source>Retrait liste noire — {0}</source>
        <translation>إزالة من اللائحة السوداء — {0}</translation>
    </message>
    <message>
        <source>Liste noire — {0}</source>
        <translation>اللائحة السوداء — {0}</translation>
    </message>
    <message>
        <source>Entretien</source>
        <translation>الصيانة</translation>
    </message>
    <message>
        <source>Entretien / coût</source>
        <translation>الصيانة / التكلفة</translation>
    </message>
    <message>
        <source>Entretien {0} DH — {1}</source>
        <translation>صيانة {0} درهم — {1}</translation>
    </message>
    <message>
        <source>Chargement impossible. Connectez-vous à Internet une première fois.</source>
        <translation>تعذّر التحميل. اتصل بالإنترنت مرة أولى.</translation>
    </message>
    <message>
        <source>Aucun élément</source>
        <translation>لا توجد عناصر</translation>
    </message>
    <message>
        <source>Historique — {0}</source>
        <translation>السجل — {0}</translation>
    </message>
    <message>
        <source>Aucune location pour ce client</source>
        <translation>لا يوجد كراء لهذا الزبون</translation>
    </message>
    <message>
        <source>Entretien — {0}</source>
        <translation>الصيانة — {0}</translation>
    </message>
    <message>
        <source>Aucun entretien enregistré</source>
        <translation>لا توجد صيانة مسجلة</translation>
    </message>
    <message>
        <source>Documents — {0}</source>
        <translation>الوثائق — {0}</translation>
    </message>
    <message>
        <source>Aucun document</source>
        <translation>لا توجد وثائق</translation>
    </message>
    <message>
        <source>Historique</source>
        <translation>السجل</translation>
    </message>
    <message>
        <source>Ajouter un coût / entretien</source>
        <translation>إضافة تكلفة / صيانة</translation>
    </message>
    <message>
        <source>Historique des entretiens</source>
        <translation>سجل الصيانة</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>الوثائق</translation>
    </message>
    <message>
        <source>Calendrier</source>
        <translation>التقويم</translation>
    </message>
    <message>
        <source>Rapports</source>
        <translation>التقارير</translation>
    </message>
    <message>
        <source>GPS</source>
        <translation>GPS</translation>
    </message>
    <message>
        <source>Administration</source>
        <translation>الإدارة</translation>
    </message>
    <message>
        <source>Aujourd'hui</source>
        <translation>اليوم</translation>
    </message>
    <message>
        <source>Copie hors ligne</source>
        <translation>نسخة دون اتصال</translation>
    </message>
    <message>
        <source>Lun</source>
        <translation>الإثنين</translation>
    </message>
    <message>
        <source>Mar</source>
        <translation>الثلاثاء</translation>
    </message>
    <message>
        <source>Mer</source>
        <translation>الأربعاء</translation>
    </message>
    <message>
        <source>Jeu</source>
        <translation>الخميس</translation>
    </message>
    <message>
        <source>Ven</source>
        <translation>الجمعة</translation>
    </message>
    <message>
        <source>Sam</source>
        <translation>السبت</translation>
    </message>
    <message>
        <source>Dim</source>
        <translation>الأحد</translation>
    </message>
    <message>
        <source>Résumé</source>
        <translation>الملخص</translation>
    </message>
    <message>
        <source>Journal des achats</source>
        <translation>دفتر المشتريات</translation>
    </message>
    <message>
        <source>Journal des ventes</source>
        <translation>دفتر المبيعات</translation>
    </message>
    <message>
        <source>Chiffre des réservations</source>
        <translation>رقم معاملات الحجوزات</translation>
    </message>
    <message>
        <source>Aucune écriture sur cette période</source>
        <translation>لا توجد قيود في هذه الفترة</translation>
    </message>
    <message>
        <source>Aucune voiture avec GPS</source>
        <translation>لا توجد سيارة مزودة بـ GPS</translation>
    </message>
    <message>
        <source>En mouvement</source>
        <translation>في حركة</translation>
    </message>
    <message>
        <source>À l'arrêt</source>
        <translation>متوقفة</translation>
    </message>
    <message>
        <source>Moteur bloqué</source>
        <translation>المحرك موقوف</translation>
    </message>
    <message>
        <source>Vitesse</source>
        <translation>السرعة</translation>
    </message>
    <message>
        <source>Dernière position</source>
        <translation>آخر موقع</translation>
    </message>
    <message>
        <source>À l'instant</source>
        <translation>الآن</translation>
    </message>
    <message>
        <source>Ouvrir sur la carte</source>
        <translation>فتح على الخريطة</translation>
    </message>
    <message>
        <source>Équipe</source>
        <translation>الفريق</translation>
    </message>
    <message>
        <source>Comptes</source>
        <translation>الحسابات</translation>
    </message>
    <message>
        <source>Succursales</source>
        <translation>الفروع</translation>
    </message>
    <message>
        <source>Saisons</source>
        <translation>المواسم</translation>
    </message>
    <message>
        <source>Paramètres</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Activité</source>
        <translation>النشاط</translation>
    </message>
    <message>
        <source>Actif</source>
        <translation>نشط</translation>
    </message>
    <message>
        <source>En congé</source>
        <translation>في عطلة</translation>
    </message>
    <message>
        <source>Inactif</source>
        <translation>غير نشط</translation>
    </message>
    <message>
        <source>Poste</source>
        <translation>المنصب</translation>
    </message>
    <message>
        <source>Salaire mensuel (DH)</source>
        <translation>الأجر الشهري (درهم)</translation>
    </message>
    <message>
        <source>Date d'embauche</source>
        <translation>تاريخ التوظيف</translation>
    </message>
    <message>
        <source>Nouvel employé</source>
        <translation>موظف جديد</translation>
    </message>
    <message>
        <source>Modifier l'employé</source>
        <translation>تعديل الموظف</translation>
    </message>
    <message>
        <source>Employé — {0}</source>
        <translation>الموظف — {0}</translation>
    </message>
    <message>
        <source>Aucun employé</source>
        <translation>لا يوجد موظفون</translation>
    </message>
    <message>
        <source>Employés</source>
        <translation>الموظفون</translation>
    </message>
    <message>
        <source>Supprimer cet employé ?</source>
        <translation>حذف هذا الموظف؟</translation>
    </message>
    <message>
        <source>Suppression employé — {0}</source>
        <translation>حذف موظف — {0}</translation>
    </message>
    <message>
        <source>Nouveau compte employé</source>
        <translation>حساب موظف جديد</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>البريد الإلكتروني</translation>
    </message>
    <message>
        <source>Mot de passe (6 caractères min.)</source>
        <translation>كلمة المرور (6 أحرف على الأقل)</translation>
    </message>
    <message>
        <source>Compte — {0}</source>
        <translation>الحساب — {0}</translation>
    </message>
    <message>
        <source>Aucun compte</source>
        <translation>لا توجد حسابات</translation>
    </message>
    <message>
        <source>Nouveau compte</source>
        <translation>حساب جديد</translation>
    </message>
    <message>
        <source>Rôle</source>
        <translation>الدور</translation>
    </message>
    <message>
        <source>Dernière connexion</source>
        <translation>آخر تسجيل دخول</translation>
    </message>
    <message>
        <source>Désactivé</source>
        <translation>معطَّل</translation>
    </message>
    <message>
        <source>Désactiver</source>
        <translation>تعطيل</translation>
    </message>
    <message>
        <source>Activer</source>
        <translation>تفعيل</translation>
    </message>
    <message>
        <source>Nouveau mot de passe</source>
        <translation>كلمة مرور جديدة</translation>
    </message>
    <message>
        <source>Mot de passe — {0}</source>
        <translation>كلمة المرور — {0}</translation>
    </message>
    <message>
        <source>Supprimer ce compte ?</source>
        <translation>حذف هذا الحساب؟</translation>
    </message>
    <message>
        <source>Suppression compte — {0}</source>
        <translation>حذف حساب — {0}</translation>
    </message>
    <message>
        <source>Nouvelle succursale</source>
        <translation>فرع جديد</translation>
    </message>
    <message>
        <source>Ville</source>
        <translation>المدينة</translation>
    </message>
    <message>
        <source>Succursale — {0}</source>
        <translation>الفرع — {0}</translation>
    </message>
    <message>
        <source>Modifier la succursale</source>
        <translation>تعديل الفرع</translation>
    </message>
    <message>
        <source>Supprimer cette succursale ?</source>
        <translation>حذف هذا الفرع؟</translation>
    </message>
    <message>
        <source>Suppression succursale — {0}</source>
        <translation>حذف فرع — {0}</translation>
    </message>
    <message>
        <source>Nouvelle saison tarifaire</source>
        <translation>موسم تسعير جديد</translation>
    </message>
    <message>
        <source>Nom (ex. Été)</source>
        <translation>الاسم (مثلًا: الصيف)</translation>
    </message>
    <message>
        <source>Pourcentage (%)</source>
        <translation>النسبة المئوية (%)</translation>
    </message>
    <message>
        <source>Montant fixe (DH / jour)</source>
        <translation>مبلغ ثابت (درهم / اليوم)</translation>
    </message>
    <message>
        <source>Valeur (négative = réduction)</source>
        <translation>القيمة (سالبة = تخفيض)</translation>
    </message>
    <message>
        <source>Saison — {0}</source>
        <translation>الموسم — {0}</translation>
    </message>
    <message>
        <source>Nouvelle saison</source>
        <translation>موسم جديد</translation>
    </message>
    <message>
        <source>Aucune saison tarifaire</source>
        <translation>لا توجد مواسم تسعير</translation>
    </message>
    <message>
        <source>Ajustement</source>
        <translation>التعديل</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>مفعَّل</translation>
    </message>
    <message>
        <source>Désactivée</source>
        <translation>معطَّل</translation>
    </message>
    <message>
        <source>Suppression saison — {0}</source>
        <translation>حذف موسم — {0}</translation>
    </message>
    <message>
        <source>Supprimer cette saison ?</source>
        <translation>حذف هذا الموسم؟</translation>
    </message>
    <message>
        <source>Aucune activité enregistrée</source>
        <translation>لا يوجد نشاط مسجل</translation>
    </message>
    <message>
        <source>Utilisateur</source>
        <translation>المستخدم</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>الإجراء</translation>
    </message>
    <message>
        <source>Nom de l'agence</source>
        <translation>اسم الوكالة</translation>
    </message>
    <message>
        <source>WhatsApp</source>
        <translation>WhatsApp</translation>
    </message>
    <message>
        <source>Code postal</source>
        <translation>الرمز البريدي</translation>
    </message>
    <message>
        <source>RC</source>
        <translation>RC</translation>
    </message>
    <message>
        <source>IF</source>
        <translation>IF</translation>
    </message>
    <message>
        <source>Patente</source>
        <translation>الضريبة المهنية</translation>
    </message>
    <message>
        <source>CNSS</source>
        <translation>CNSS</translation>
    </message>
    <message>
        <source>Banque</source>
        <translation>البنك</translation>
    </message>
    <message>
        <source>RIB</source>
        <translation>RIB</translation>
    </message>
    <message>
        <source>Livraison aéroport (DH)</source>
        <translation>التوصيل إلى المطار (درهم)</translation>
    </message>
    <message>
        <source>Siège bébé (DH)</source>
        <translation>مقعد الرضيع (درهم)</translation>
    </message>
    <message>
        <source>Paramètres de l'agence</source>
        <translation>إعدادات الوكالة</translation>
    </message>
    <message>
        <source>Conditions générales (page 2 du contrat)</source>
        <translation>الشروط العامة (الصفحة 2 من العقد)</translation>
    </message>
    <message>
        <source>Carte</source>
        <translation>الخريطة</translation>
    </message>
    <message>
        <source>Flotte</source>
        <translation>الأسطول</translation>
    </message>
    <message>
        <source>Alertes</source>
        <translation>التنبيهات</translation>
    </message>
    <message>
        <source>Commandes</source>
        <translation>الأوامر</translation>
    </message>
    <message>
        <source>Règles</source>
        <translation>القواعد</translation>
    </message>
    <message>
        <source>Trajets</source>
        <translation>الرحلات</translation>
    </message>
    <message>
        <source>Rappels</source>
        <translation>التذكيرات</translation>
    </message>
    <message>
        <source>Cette commande demande une connexion Internet.</source>
        <translation>يتطلب هذا الأمر اتصالًا بالإنترنت.</translation>
    </message>
    <message>
        <source>Bloquer le moteur</source>
        <translation>توقيف المحرك</translation>
    </message>
    <message>
        <source>Motif (obligatoire)</source>
        <translation>السبب (إجباري)</translation>
    </message>
    <message>
        <source>{0} roule à {1} km/h : couper le moteur en marche est dangereux.</source>
        <translation>{0} تسير بسرعة {1} كم/س: إيقاف المحرك أثناء السير أمر خطير.</translation>
    </message>
    <message>
        <source>Débloquer le moteur ?</source>
        <translation>إعادة تشغيل المحرك؟</translation>
    </message>
    <message>
        <source>Débloquer</source>
        <translation>إعادة التشغيل</translation>
    </message>
    <message>
        <source>Commande de blocage envoyée.</source>
        <translation>تم إرسال أمر التوقيف.</translation>
    </message>
    <message>
        <source>Commande de déblocage envoyée.</source>
        <translation>تم إرسال أمر إعادة التشغيل.</translation>
    </message>
    <message>
        <source>Commande non envoyée. Vérifiez la connexion et réessayez.</source>
        <translation>لم يتم إرسال الأمر. تحقق من الاتصال وأعد المحاولة.</translation>
    </message>
    <message>
        <source>Aucune voiture localisée</source>
        <translation>لا توجد سيارة محددة الموقع</translation>
    </message>
    <message>
        <source>La carte demande une connexion Internet et des voitures avec boîtier GPS.</source>
        <translation>تتطلب الخريطة اتصالًا بالإنترنت وسيارات مزودة بجهاز GPS.</translation>
    </message>
    <message>
        <source>Kilométrage</source>
        <translation>عدد الكيلومترات</translation>
    </message>
    <message>
        <source>Non lues</source>
        <translation>غير المقروءة</translation>
    </message>
    <message>
        <source>Critiques</source>
        <translation>الحرجة</translation>
    </message>
    <message>
        <source>Excès de vitesse</source>
        <translation>تجاوز السرعة</translation>
    </message>
    <message>
        <source>Sortie de zone</source>
        <translation>الخروج من المنطقة</translation>
    </message>
    <message>
        <source>Mouvement de nuit</source>
        <translation>حركة ليلية</translation>
    </message>
    <message>
        <source>Mouvement hors contrat</source>
        <translation>حركة خارج العقد</translation>
    </message>
    <message>
        <source>Aucune alerte GPS</source>
        <translation>لا توجد تنبيهات GPS</translation>
    </message>
    <message>
        <source>Alertes GPS lues</source>
        <translation>تمت قراءة تنبيهات GPS</translation>
    </message>
    <message>
        <source>Alerte</source>
        <translation>تنبيه</translation>
    </message>
    <message>
        <source>Critique</source>
        <translation>حرج</translation>
    </message>
    <message>
        <source>Non lue</source>
        <translation>غير مقروء</translation>
    </message>
    <message>
        <source>Aucune commande envoyée</source>
        <translation>لم يتم إرسال أي أمر</translation>
    </message>
    <message>
        <source>Commande</source>
        <translation>الأمر</translation>
    </message>
    <message>
        <source>Blocage</source>
        <translation>التوقيف</translation>
    </message>
</context>
</TS>
